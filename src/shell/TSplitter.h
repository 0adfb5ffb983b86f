#pragma once
#include <QWidget>

// A thin bar between controls stacked from the left edge of a panel. Dragging it resizes the
// nearest control to its left; the owner re-stacks the rest.
class TSplitter : public QWidget {
    Q_OBJECT
public:
    explicit TSplitter(QWidget* parent = nullptr);

Q_SIGNALS:
    void dragged(TSplitter* splitter, int deltaX);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    int m_lastGlobalX = 0;
};
