#pragma once
// The list of the page's titles (Ctrl+T) in this process: how long after the key it holds the
// 1,000 article links of a page, beside the least a reading of the same links costs, and what a
// page that keeps adding links costs while the list is open.
#include "Report.h"

#include <QStringList>

namespace bench {

void measureTitleList(Figure& fill, QStringList& notes);

}  // namespace bench
