#pragma once
#include <QList>
#include <QtGlobal>

// Where the sentences of one article begin, in ms of the article, as found in its sound: each
// start is where a sentence's sound begins, with a little of the pause before it. `knownToMs` is
// how far the article has been looked through; `whole` says it was looked through to its end.
// Nothing found yet: no starts, known to 0.
struct SentenceStarts {
    QList<qint64> ms;  // ascending
    qint64 knownToMs = 0;
    bool whole = false;

    // A place this close before a start counts as at it: the position read back after a move to
    // a start may be a few ms short of it.
    static constexpr qint64 kSlackMs = 50;
    // Back within this long of a sentence's start goes to the start of the one before.
    static constexpr qint64 kFirstPartMs = 1000;

    // Whether the sentence heard at `position` is known: the sound up to there has been looked
    // through.
    bool knowsSentenceAt(qint64 position) const { return whole || (knownToMs > 0 && position <= knownToMs); }
    // Whether what comes after `position` is known: the next start, or that there is none.
    bool knowsNextAfter(qint64 position) const;

    // The start of the sentence heard at `position`: 0 before the first one.
    qint64 sentenceAt(qint64 position) const;
    // Back from `position`: the start of the sentence heard, or, within its first second, of the
    // one before (0 in the first sentence).
    qint64 backFrom(qint64 position) const;
    // On from `position`: the start of the next sentence; `lengthMs` (the article's end) in the
    // last one.
    qint64 nextAfter(qint64 position, qint64 lengthMs) const;

    bool operator==(const SentenceStarts&) const = default;
};
