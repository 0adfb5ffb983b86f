#pragma once
#include <QImage>
#include <QRect>
#include <QScrollBar>

#include "shell/MovingThumbPictures.h"

// The progress/seek bar. Unlike a plain QScrollBar, which clamps silently, a maximum below the
// minimum is refused with an error, so a broken length never turns into a bar that lies.
// Its accessible description carries the percentage read, as the label on it shows it: whoever
// writes the label's text tells the bar too (describeProgress), so the text is formatted once.
//
// While an article plays its position changes about thirty times a second. Repainting the whole
// bar for each step costs more than everything else the progress display does, and only the
// thumb moves: a change of value repaints where the thumb was and where it is now.
//
// The percentage label lies on the bar: each new text repaints the bar beneath it. Where the style
// draws the bar beside its thumb the same wherever the thumb is (checked off screen as below), a
// picture of the whole bar is kept and such a repaint, away from the thumb, copies from it instead
// of having the style draw the bar again. Where, moreover, the thumb looks the same wherever it
// stands (see MovingThumbPictures), a thumb moving between the ends is copied too: the style
// draws the bar only when its look changes. Pointer, focus, state and palette drop the pictures.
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
    // The percentage read, as the label shows it, formatted again only when value or maximum change.
    const QString& progressText() const;
    bool paintsEveryPixel() const { return testAttribute(Qt::WA_OpaquePaintEvent); }
    bool keepsPicture() const { return m_besideThumbFixed && paintsEveryPixel(); }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect thumbRect() const;
    void checkOpaque();
    void checkBesideThumb();
    // What the picture was drawn for, besides the thumb's place.
    struct Look {
        QSize size;
        qreal ratio = 0;
        qint64 palette = 0;
        int state = 0;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look lookNow() const;
    bool copyFromPicture(QPaintEvent* event, const QRect& thumb);
    bool paintFromThumbPictures(QPaintEvent* event, const QRect& thumb);
    bool picturesMayStandIn() const;
    QImage drawnAt(int value) const;  // the whole bar, idle, its value at `value`
    void dropPictures();

    QRect m_paintedThumb;  // where the last paint put the thumb; null when not known
    mutable QString m_progressText;
    mutable int m_progressTextValue = -1;
    mutable int m_progressTextMaximum = -1;
    bool m_besideThumbFixed = false;
    QImage m_picture;  // the whole bar; null when there is none to trust
    QRect m_pictureThumb;
    Look m_pictureLook;
    MovingThumbPictures m_thumbPictures;
    Look m_thumbPicturesLook;
    bool m_thumbPicturesTried = false;  // for m_thumbPicturesLook: null pictures mean none can be made
};
