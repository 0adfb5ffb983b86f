#include "shell/TScrollBar.h"

#include "common/TelloraError.h"
#include "common/ReadingText.h"

#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <limits>

namespace {
constexpr QMargins kAroundThumb = MovingThumbPictures::kAroundThumb;
}  // namespace

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    describeProgress(progressText());
    checkOpaque();
    checkBesideThumb();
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

const QString& TScrollBar::progressText() const
{
    if (m_progressText.isNull() || m_progressTextValue != value() || m_progressTextMaximum != maximum()) {
        m_progressText = progressPercentText(value(), maximum());
        m_progressTextValue = value();
        m_progressTextMaximum = maximum();
    }
    return m_progressText;
}

QRect TScrollBar::thumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void TScrollBar::sliderChange(SliderChange change)
{
    // A new range keeps the thumb pictures: they are used only for a thumb of their size.
    if (change != SliderValueChange)
        m_picture = QImage();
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
    update(QRegion(m_paintedThumb + kAroundThumb) + (now + kAroundThumb));
}

void TScrollBar::paintEvent(QPaintEvent* event)
{
    const QRect thumb = thumbRect();
    if (!paintFromThumbPictures(event, thumb) && !copyFromPicture(event, thumb))
        QScrollBar::paintEvent(event);
    // Only a paint that covered the whole thumb tells where it now is on screen. One that covered
    // part of it, or of where it was drawn, after it moved, leaves both halves on screen; one
    // away from both, or over a thumb that has not moved, leaves it as it was.
    if ((QRegion(thumb) - event->region()).isEmpty())
        m_paintedThumb = thumb;
    else if (thumb != m_paintedThumb
             && (event->region().intersects(thumb + kAroundThumb)
                 || (!m_paintedThumb.isNull() && event->region().intersects(m_paintedThumb + kAroundThumb))))
        m_paintedThumb = QRect();
}

TScrollBar::Look TScrollBar::lookNow() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {size(), devicePixelRatioF(), palette().cacheKey(), int(option.state), value() == minimum(),
            value() == maximum()};
}

void TScrollBar::dropPictures()
{
    m_picture = QImage();
    m_thumbPictures = MovingThumbPictures();
    m_thumbPicturesTried = false;
}

// Under the pointer or pressed, parts of the bar are drawn otherwise than in the pictures.
bool TScrollBar::picturesMayStandIn() const
{
    return keepsPicture() && !isSliderDown() && !underMouse() && QGuiApplication::mouseButtons() == Qt::NoButton;
}

QImage TScrollBar::drawnAt(int value) const
{
    const qreal ratio = devicePixelRatioF();
    QImage picture((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // As the bar paints itself with nothing under the pointer or pressed, and with a painter
    // set up as a widget's is.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = option.sliderValue = value;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    QPainter painter(&picture);
    painter.setPen(QPen(palette().brush(foregroundRole()), 1));
    painter.setBackground(palette().brush(backgroundRole()));
    painter.setFont(font());
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    return picture;
}

// Between the ends, any repaint is copied from the groove and thumb pictures, made anew when the
// bar's look has changed since.
bool TScrollBar::paintFromThumbPictures(QPaintEvent* event, const QRect& thumb)
{
    if (!picturesMayStandIn())
        return false;
    const Look look = lookNow();
    if (look.atMinimum || look.atMaximum)
        return false;
    if (!m_thumbPicturesTried || m_thumbPicturesLook != look) {
        m_thumbPictures = MovingThumbPictures::make(
            minimum(), maximum(), devicePixelRatioF(),
            [this](int value) {
                QImage picture = drawnAt(value);
                picture.setDevicePixelRatio(1);
                return picture;
            },
            [this](int value) {
                QStyleOptionSlider option;
                initStyleOption(&option);
                option.sliderPosition = option.sliderValue = value;
                return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
            });
        m_thumbPicturesLook = look;
        m_thumbPicturesTried = true;
    }
    if (!m_thumbPictures.covers(thumb))
        return false;
    QPainter painter(this);
    m_thumbPictures.paint(painter, event->region(), thumb);
    return true;
}

// A repaint away from the thumb (where it is and where the picture has it) copies the bar from
// the picture, made anew when the bar's look has changed since.
bool TScrollBar::copyFromPicture(QPaintEvent* event, const QRect& thumb)
{
    if (!picturesMayStandIn())
        return false;
    const QRegion& region = event->region();
    if (region.intersects(thumb + kAroundThumb))
        return false;
    const Look look = lookNow();
    if (m_picture.isNull() || m_pictureLook != look || region.intersects(m_pictureThumb + kAroundThumb)) {
        m_picture = drawnAt(value());
        m_pictureThumb = thumb;
        m_pictureLook = look;
    }
    const qreal ratio = m_picture.devicePixelRatio();
    QPainter painter(this);
    for (const QRect& r : region)
        painter.drawImage(r, m_picture, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    return true;
}

void TScrollBar::resizeEvent(QResizeEvent* event)
{
    QScrollBar::resizeEvent(event);
    checkOpaque();
    checkBesideThumb();
}

bool TScrollBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The part under the pointer, a pressed one and the focus are drawn, and the picture
        // does not know them. (The thumb pictures are made for the bar's state, and made again
        // when it changes.)
        m_picture = QImage();
        break;
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        dropPictures();
        break;
    default:
        break;
    }
    return QScrollBar::event(event);
}

void TScrollBar::changeEvent(QEvent* event)
{
    QScrollBar::changeEvent(event);
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        checkOpaque();
        checkBesideThumb();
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

// Draws the bar, idle, with its thumb at a few places (away from the ends, whose arrows a style
// may draw otherwise): the picture may stand in for the bar only if every pixel away from the
// thumbs is the same in each.
void TScrollBar::checkBesideThumb()
{
    dropPictures();
    bool fixed = !size().isEmpty() && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken);
    option.minimum = 0;
    option.maximum = 1000;
    QList<QImage> pictures;
    QRegion thumbs;
    for (int at : {1, 500, 999}) {
        if (!fixed)
            break;
        QStyleOptionSlider placed = option;
        placed.sliderPosition = placed.sliderValue = at;
        thumbs += style()->subControlRect(QStyle::CC_ScrollBar, &placed, QStyle::SC_ScrollBarSlider, this) + kAroundThumb;
        QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &placed, &painter, this);
        }
        pictures << picture;
    }
    for (int y = 0; fixed && y < height(); ++y) {
        for (int x = 0; fixed && x < width(); ++x) {
            if (thumbs.contains(QPoint(x, y)))
                continue;
            for (const QImage& other : std::as_const(pictures))
                fixed = fixed && other.pixel(x, y) == pictures.first().pixel(x, y);
        }
    }
    m_besideThumbFixed = fixed;
}
