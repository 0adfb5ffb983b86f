#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Where a listener was: the playlist's entries, the entry being read and the place in it. Kept in
// a small file between runs when the listener asks for it, and read back at the next start.
struct KeptPlace {
    QString site;          // the origin the entries are of
    QStringList entries;   // as the playlist shows them, at most kPlaylistCapacity, no two alike
    QStringList titles;    // the title of each entry, as its link showed it; empty where unknown
    int article = 0;       // the entry "Leggi tutto" goes on from
    qint64 positionMs = 0; // where in it
    qint64 lengthMs = 0;   // its length, when known (0: not known), so the place can be shown

    bool operator==(const KeptPlace&) const = default;
};

// The file's text for `place`.
QByteArray keptPlaceText(const KeptPlace& place);

// What may be restored of the file `text` for the site `siteOrigin`. Only entries that name an
// article of that site (a path under its /Giornali/ folder once resolved) come back, and only
// when the file was written for the same site: a changed site or a hand-edited file cannot put
// anything else in the playlist. When the entry that was being read is not among them, the
// reading goes on from the first entry's start. A text that is not such a file gives an empty
// place, with `error` saying why.
KeptPlace keptPlaceFrom(const QByteArray& text, const QString& siteOrigin, QString* error);

// Whether `entry` names an article of `siteOrigin`: what the playlist's hover would have taken
// from an article link of that site.
bool isArticleEntryOf(const QString& entry, const QString& siteOrigin);
