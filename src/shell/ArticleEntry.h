#pragma once
#include <QString>

// The playlist entry a mouse-over of a link to `href` (as the browser resolved it) would add:
// everything after the first "/Giornali/", when something follows it; empty for any other link.
// The link capture's own test (defined with it).
QString articleEntryOf(const QString& href);
