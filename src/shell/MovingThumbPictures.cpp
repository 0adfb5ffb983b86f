/*
 * Builds a groove picture and a thumb picture of a scroll bar from two sample drawings, then
 * repaints the bar from them. make() tests the pair by rebuilding the whole bar with composed()
 * and comparing it with fresh drawings; a failed test gives an empty object. The x limits it finds
 * are what covers() goes by, and paint() does not test them itself. Thumb rectangles are in
 * logical pixels, the stored pictures and their offset in device pixels.
 */
#include "shell/MovingThumbPictures.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
QRect inDevicePixels(const QRect& r, int ratio)
{
    // The size is scaled, not the bottom right corner, which QRect keeps at x + width - 1: x 3,
    // width 10 at ratio 2 covers pixels 6 to 25.
    return QRect(r.topLeft() * ratio, r.size() * ratio);
}
}  // namespace

MovingThumbPictures MovingThumbPictures::make(int minimum, int maximum, qreal ratio, const Draw& draw,
                                              const ThumbAt& thumbAt)
{
    MovingThumbPictures none;
    if (ratio < 1 || std::abs(ratio - std::round(ratio)) > 1e-9 || maximum - minimum < 4)
        return none;
    const int r = int(std::round(ratio));
    const int quarter = minimum + (maximum - minimum) / 4;
    const int threeQuarters = maximum - (maximum - minimum) / 4;
    const QRect thumbA = thumbAt(quarter);
    const QRect thumbB = thumbAt(threeQuarters);
    const QMargins margin = kAroundThumb;
    // The grown rectangles must be apart, so that each drawing shows bare groove where the other
    // has its thumb. Thumbs 30 wide at x 10 and 44 grow to 7..42 and 41..76 and are refused.
    if (thumbA.isEmpty() || thumbA.size() != thumbB.size() || (thumbA + margin).intersects(thumbB + margin))
        return none;
    const QImage a = draw(quarter).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = draw(threeQuarters).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.isNull() || a.size() != b.size())
        return none;

    // Where the two drawings differ: around the one thumb or the other, nowhere else.
    const QRect nearA = inDevicePixels(thumbA + margin, r);
    const QRect nearB = inDevicePixels(thumbB + margin, r);
    QRect changedByA;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            if (nearA.contains(x, y))
                changedByA |= QRect(x, y, 1, 1);
            else if (!nearB.contains(x, y))
                return none;
        }
    }
    if (changedByA.isEmpty())
        return none;

    MovingThumbPictures made;
    made.m_ratio = r;
    made.m_thumbSize = thumbA.size();
    made.m_thumb = a.copy(changedByA);
    // With the thumb at (20, 0), ratio 2 and changes starting at (39, 1), the offset is (-1, 1).
    made.m_thumbOffset = changedByA.topLeft() - thumbA.topLeft() * r;
    made.m_groove = a;
    {
        QPainter painter(&made.m_groove);
        // Source replaces pixels, alpha included; blending would let the first drawing's thumb
        // show through translucent ones.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(changedByA.topLeft(), b, changedByA);
    }
    auto exactAt = [&](int value) {
        const QRect thumb = thumbAt(value);
        return thumb.size() == made.m_thumbSize
            && draw(value).convertToFormat(QImage::Format_ARGB32_Premultiplied) == made.composed(thumb);
    };
    // Going from `from` towards `to`, the first value whose thumb starts at x or beyond it
    // (`to` if none does).
    auto valueAtX = [&](int x, int from, int to) {
        // Both searches rely on the thumb's x never decreasing as the value grows.
        if (from < to) {
            int lo = from, hi = to;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (thumbAt(mid).x() >= x)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        }
        int lo = to, hi = from;
        while (lo < hi) {
            // Rounds up, because lo = mid must make progress: with lo 4 and hi 5, rounding down
            // would give 4 for ever.
            const int mid = hi - (hi - lo) / 2;
            if (thumbAt(mid).x() <= x)
                lo = mid;
            else
                hi = mid - 1;
        }
        return hi;
    };
    // Next to the ends the thumb may touch what the style draws there: from each end inwards, the
    // first of a few places where the pictures are exact bounds where they are used.
    const int middle = minimum + (maximum - minimum) / 2;
    auto firstExact = [&](int from, int to) -> std::optional<int> {
        const int startX = thumbAt(from).x();
        const int step = from < to ? 1 : -1;
        for (int k = 0; k < 8; ++k) {
            // Steps by pixels, not values, since many values can share one thumb place.
            const int value = valueAtX(startX + k * step, from, to);
            if (value == to)
                break;
            if (exactAt(value))
                return thumbAt(value).x();
        }
        return std::nullopt;
    };
    const std::optional<int> leftmost = firstExact(minimum + 1, middle);
    const std::optional<int> rightmost = firstExact(maximum - 1, middle);
    if (!leftmost || !rightmost || !exactAt(middle))
        return none;
    // Set last: until then the defaults 0 and -1 form an empty range; composed() does not read
    // them.
    made.m_leftmostX = *leftmost;
    made.m_rightmostX = *rightmost;
    return made;
}

QImage MovingThumbPictures::composed(const QRect& thumb) const
{
    QImage image = m_groove.copy();
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(thumb.topLeft() * m_ratio + m_thumbOffset, m_thumb);
    return image;
}

bool MovingThumbPictures::covers(const QRect& thumb) const
{
    return !isNull() && thumb.size() == m_thumbSize && thumb.x() >= m_leftmostX && thumb.x() <= m_rightmostX;
}

void MovingThumbPictures::paint(QPainter& painter, const QRegion& region, const QRect& thumb) const
{
    const qreal r = m_ratio;
    // May fall on half a logical pixel: offset -1 at ratio 2 puts a thumb at x 20 at 19.5.
    const QRectF thumbPicture(QPointF(thumb.topLeft()) + QPointF(m_thumbOffset) / r, QSizeF(m_thumb.size()) / r);
    for (const QRect& rect : region) {
        painter.drawImage(QRectF(rect), m_groove, QRectF(rect.x() * r, rect.y() * r, rect.width() * r, rect.height() * r));
        const QRectF over = QRectF(rect) & thumbPicture;
        if (!over.isEmpty())
            painter.drawImage(over, m_thumb,
                              QRectF((over.topLeft() - thumbPicture.topLeft()) * r, over.size() * r));
    }
}
