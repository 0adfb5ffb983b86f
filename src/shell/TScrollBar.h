#pragma once
#include <QRect>
#include <QScrollBar>

// The progress/seek bar. Unlike a plain QScrollBar, which clamps silently, a maximum below the
// minimum is refused with an error, so a broken length never turns into a bar that lies.
// Its accessible description carries the percentage read, as the label on it shows it: whoever
// writes the label's text tells the bar too (describeProgress), so the text is formatted once.
//
// While an article plays its position changes about thirty times a second. Repainting the whole
// bar for each step costs more than everything else the progress display does, and only the
// thumb moves: a change of value repaints where the thumb was and where it is now.
//
// What lies beneath the bar (the panel's frame) is painted before the bar itself unless the bar
// says it covers every pixel. Whether the style does is not known in advance, so the bar draws
// itself off screen, in the states it can be in, whenever its size, style or palette change,
// and declares itself opaque only when no pixel was left transparent.
class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar(QWidget* parent = nullptr);
    void setMax(qint64 max);  // throws "Scrollbar property out of range"
    void setPos(qint64 pos);  // clamped to the range, as the bar always does
    void describeProgress(const QString& percentText);
    bool paintsEveryPixel() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect thumbRect() const;
    void checkOpaque();
    QRect m_paintedThumb;  // where the last paint put the thumb; null when not known
};
