#pragma once
#include <QString>

// The most entries the playlist holds. A pick past it is turned away, and a kept playlist brings
// back no more than this many.
inline constexpr int kPlaylistCapacity = 10;

// The playlist entry a mouse-over of a link to `href` (as the browser resolved it) would add:
// everything after the first "/Giornali/", when something follows it; empty for any other link.
// The link capture's own test (defined with it).
QString articleEntryOf(const QString& href);
