#pragma once
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <functional>

class QPainter;

// Two pictures from which a scroll bar can be repainted wherever its thumb stands, without the
// style drawing it again: the bar with no thumb (its groove), and the thumb with what it covers.
// A thumb moving along the bar is then two small copies, whatever the style costs to draw.
//
// They are made from two drawings of the bar, its thumb at a quarter and at three quarters of
// the range: the groove is the first drawing with the thumb's pixels taken from the second. They
// are kept only if putting the thumb on the groove gives, pixel for pixel, what the style draws
// with the thumb in the middle and near each end (a few pixels in, where the thumb no longer
// touches what the style draws at the end; nearer than that, the style draws): a style whose
// groove is not the same all along, or whose thumb is drawn otherwise in other places, keeps none.
class MovingThumbPictures {
public:
    // Styles may draw the thumb's outline a pixel or two outside its rectangle: what a thumb
    // changes is looked for, and repainted, this far around it.
    static constexpr QMargins kAroundThumb{3, 3, 3, 3};

    // Draws the bar, with its value at `value`, on a picture of the bar's size in device pixels;
    // `thumbAt` says where the style puts the thumb for a value.
    using Draw = std::function<QImage(int value)>;
    using ThumbAt = std::function<QRect(int value)>;

    // Empty when the pictures cannot stand in for the style (see above), or when the range is too
    // short for two thumbs apart. `ratio` is the device pixel ratio: only a whole one is taken.
    static MovingThumbPictures make(int minimum, int maximum, qreal ratio, const Draw& draw, const ThumbAt& thumbAt);

    bool isNull() const { return m_groove.isNull(); }
    // Whether a thumb there is painted exactly: not where it comes so near an end that it touches
    // what the style draws there.
    bool covers(const QRect& thumb) const;
    // Paints `region` of the bar (in the bar's coordinates) with the thumb at `thumb`.
    void paint(QPainter& painter, const QRegion& region, const QRect& thumb) const;

private:
    QImage composed(const QRect& thumb) const;  // the whole bar, for the checks

    QImage m_groove;      // the whole bar without a thumb
    QImage m_thumb;       // the pixels the thumb changes, with the groove beneath them
    QPoint m_thumbOffset; // where m_thumb starts from the thumb's top left, in device pixels
    QSize m_thumbSize;    // the thumb rectangle the pictures were made for
    int m_ratio = 1;
    int m_leftmostX = 0;   // the thumb's places checked nearest the ends
    int m_rightmostX = -1;
};
