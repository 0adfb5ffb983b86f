/*
 * Turns a left-button drag into horizontal steps: press at 100, move to 103, then 101, emits 3,
 * then -2.
 */
#include "shell/TSplitter.h"

#include <QMouseEvent>

TSplitter::TSplitter(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
}

void TSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Global, because the bar may itself move during the drag, which would shift widget-relative
    // positions.
    m_lastGlobalX = event->globalPosition().toPoint().x();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const int x = event->globalPosition().toPoint().x();
    if (x != m_lastGlobalX) {
        Q_EMIT dragged(this, x - m_lastGlobalX);
        m_lastGlobalX = x;
    }
}

void TSplitter::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}
