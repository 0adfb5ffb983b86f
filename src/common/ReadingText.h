#pragma once
#include <QString>
#include <QtGlobal>

// The progress label's text: position / maximum * 100 with at least two integer digits, up to two
// decimals without trailing zeros and the user's decimal separator, then " %" ("00 %", "05,5 %",
// "100 %"). A maximum of 0 (a medium with no length) shows "00 %".
QString progressPercentText(qint64 position, qint64 maximum);

// The counters live in label captions as decimal text. Reading one back is strict: anything but a
// plain integer (an empty caption included) raises "'<text>' is not a valid integer value".
int captionToInt(const QString& caption);
