#include "shell/TProgressLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <cmath>

TProgressLabel::TProgressLabel(QWidget* parent) : QLabel(parent)
{
}

bool TProgressLabel::drawnHere() const
{
    const bool plainText = textFormat() == Qt::PlainText
        || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    return plainText && !text().contains(QLatin1Char('\n')) && !text().contains(QLatin1Char('\t'))
        && !text().contains(QChar::LineSeparator) && pixmap().isNull() && !wordWrap() && margin() == 0
        && indent() <= 0 && frameWidth() == 0 && !buddy() && isEnabled()
        && (alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) == (Qt::AlignLeft | Qt::AlignTop)
        && layoutDirection() == Qt::LeftToRight
        && !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        && contentsMargins().isNull();
}

const QTextLayout& TProgressLabel::laidOut() const
{
    if (m_laidOut && m_layoutText == text() && m_layoutFont == font())
        return m_layout;
    m_layoutText = text();
    m_layoutFont = font();
    // As QPainter::drawText lays out one line of a label: no wrapping, left to right.
    m_layout.setFont(QFont(m_layoutFont, this));
    m_layout.setText(m_layoutText);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    m_layout.endLayout();
    m_size = QRectF(0, 0, line.naturalTextWidth(), line.height()).toAlignedRect().size();
    m_laidOut = true;
    return m_layout;
}

QSize TProgressLabel::sizeHint() const
{
    if (!drawnHere())
        return QLabel::sizeHint();
    laidOut();
    return m_size.expandedTo(minimumSize());
}

QSize TProgressLabel::minimumSizeHint() const
{
    return drawnHere() ? sizeHint() : QLabel::minimumSizeHint();
}

void TProgressLabel::paintEvent(QPaintEvent* event)
{
    if (!drawnHere()) {
        QLabel::paintEvent(event);
        return;
    }
    if (text().isEmpty())
        return;
    const QTextLayout& layout = laidOut();
    QPainter painter(this);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    painter.setClipRect(contentsRect(), Qt::IntersectClip);
    layout.draw(&painter, contentsRect().topLeft());
}
