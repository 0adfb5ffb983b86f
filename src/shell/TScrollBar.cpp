#include "shell/TScrollBar.h"

#include "common/TelloraError.h"

#include <algorithm>
#include <limits>

void TScrollBar::setMax(qint64 max)
{
    if (max < minimum() || max > std::numeric_limits<int>::max())
        throw TelloraError(QStringLiteral("Scrollbar property out of range"));
    setMaximum(static_cast<int>(max));
}

void TScrollBar::setPos(qint64 pos)
{
    setValue(static_cast<int>(std::clamp<qint64>(pos, minimum(), maximum())));
}
