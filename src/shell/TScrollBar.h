#pragma once
#include <QScrollBar>

// The progress/seek bar. Unlike a plain QScrollBar, which clamps silently, a maximum below the
// minimum is refused with an error, so a broken length never turns into a bar that lies.
// Its accessible description carries the percentage read, as the label on it shows it.
class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar(QWidget* parent = nullptr);
    void setMax(qint64 max);  // throws "Scrollbar property out of range"
    void setPos(qint64 pos);  // clamped to the range, as the bar always does

private:
    void describeProgress();
};
