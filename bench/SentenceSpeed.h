#pragma once
// How soon the sentences of a long article are known: a ten-minute article of the demo site's
// kind, fetched from a loopback site of its own, from the moment its copy is whole to the moment
// its sentences are, beside a bare pipeline that only decodes the same bytes.
#include "Report.h"

#include <QStringList>

namespace bench {

void measureSentences(Figure& figure, QStringList& notes, int runs);

}  // namespace bench
