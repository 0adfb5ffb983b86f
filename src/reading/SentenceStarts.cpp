/*
 * Each query does one binary search for the first start past the slack and answers from it or the
 * starts just before it, so `ms` must stay ascending.
 */
#include "reading/SentenceStarts.h"

#include <algorithm>

namespace {
// The first start after `position` (past the slack), or end() when none is known.
QList<qint64>::const_iterator firstAfter(const QList<qint64>& ms, qint64 position)
{
    // With a start at 5000, position 4950 already counts as at it: upper_bound skips a start equal
    // to 4950 + 50.
    return std::upper_bound(ms.cbegin(), ms.cend(), position + SentenceStarts::kSlackMs);
}
}  // namespace

bool SentenceStarts::knowsNextAfter(qint64 position) const
{
    if (whole)
        return true;
    const auto next = firstAfter(ms, position);
    return next != ms.cend() && *next <= knownToMs;
}

qint64 SentenceStarts::sentenceAt(qint64 position) const
{
    const auto next = firstAfter(ms, position);
    return next == ms.cbegin() ? 0 : *(next - 1);
}

qint64 SentenceStarts::backFrom(qint64 position) const
{
    const auto next = firstAfter(ms, position);
    if (next == ms.cbegin())
        return 0;  // before the first sentence
    const auto heard = next - 1;
    // With starts 5000 and 9000, position 10000 goes back to 9000, but 9400 to 5000.
    if (position - *heard >= kFirstPartMs)
        return *heard;
    return heard == ms.cbegin() ? 0 : *(heard - 1);
}

qint64 SentenceStarts::nextAfter(qint64 position, qint64 lengthMs) const
{
    const auto next = firstAfter(ms, position);
    return next == ms.cend() ? lengthMs : std::min(*next, lengthMs);
}
