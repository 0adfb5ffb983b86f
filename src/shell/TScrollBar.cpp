#include "shell/TScrollBar.h"

#include "common/TelloraError.h"
#include "common/ReadingText.h"

#include <QImage>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <limits>

namespace {
// Styles may draw the thumb's outline a pixel or two outside its rectangle.
constexpr int kThumbMargin = 3;
}  // namespace

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    describeProgress(progressPercentText(value(), maximum()));
    checkOpaque();
}

void TScrollBar::setMax(qint64 max)
{
    if (max < minimum() || max > std::numeric_limits<int>::max())
        throw TelloraError(QStringLiteral("Scrollbar property out of range"));
    setMaximum(static_cast<int>(max));
}

void TScrollBar::setPos(qint64 pos)
{
    setValue(static_cast<int>(std::clamp<qint64>(pos, minimum(), maximum())));
}

// A screen reader hears how far the reading has got, not the bar's raw position in milliseconds.
void TScrollBar::describeProgress(const QString& percentText)
{
    setAccessibleDescription(
        QStringLiteral("Letto: %1; spostare la barra per andare avanti o indietro").arg(percentText));
}

QRect TScrollBar::thumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void TScrollBar::sliderChange(SliderChange change)
{
    // Anything but a new value (range, orientation, steps), a thumb that was never painted, a
    // thumb being dragged or a style that fades the bar in and out repaints the whole bar.
    if (change != SliderValueChange || m_paintedThumb.isNull() || isSliderDown()
        || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::sliderChange(change);
        return;
    }
    const QRect now = thumbRect();
    if (now == m_paintedThumb)
        return;  // the thumb has not moved by a pixel: the bar looks the same
    const QMargins margin(kThumbMargin, kThumbMargin, kThumbMargin, kThumbMargin);
    update(QRegion(m_paintedThumb + margin) + (now + margin));
}

void TScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    // Only a paint that covered the whole thumb tells where it now is on screen.
    const QRect thumb = thumbRect();
    m_paintedThumb = (QRegion(thumb) - event->region()).isEmpty() ? thumb : QRect();
}

void TScrollBar::resizeEvent(QResizeEvent* event)
{
    QScrollBar::resizeEvent(event);
    checkOpaque();
}

void TScrollBar::changeEvent(QEvent* event)
{
    QScrollBar::changeEvent(event);
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        checkOpaque();
        break;
    default:
        break;
    }
}

// Draws the bar as its paint event would, on a transparent picture: with the thumb at both ends,
// idle, and with each of its parts hovered and pressed. Opaque only if every picture covers
// every pixel.
void TScrollBar::checkOpaque()
{
    bool opaque = !size().isEmpty() && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    QImage picture(size().isEmpty() ? QSize(1, 1) : size(), QImage::Format_ARGB32_Premultiplied);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken);
    QList<QStyleOptionSlider> states;
    for (int at : {minimum(), maximum()}) {
        QStyleOptionSlider idle = option;
        idle.sliderPosition = idle.sliderValue = at;
        idle.activeSubControls = QStyle::SC_None;
        states << idle;
        for (QStyle::SubControl part : {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarAddLine,
                                        QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage,
                                        QStyle::SC_ScrollBarSubPage}) {
            for (QStyle::StateFlag how : {QStyle::State_MouseOver, QStyle::State_Sunken}) {
                QStyleOptionSlider s = idle;
                s.activeSubControls = part;
                s.state |= how;
                states << s;
            }
        }
    }
    for (const QStyleOptionSlider& state : std::as_const(states)) {
        if (!opaque)
            break;
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &state, &painter, this);
        }
        for (int y = 0; y < picture.height() && opaque; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            opaque = std::all_of(row, row + picture.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; });
        }
    }
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}
