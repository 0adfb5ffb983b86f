#include "shell/TScrollBar.h"

#include "common/TelloraError.h"
#include "reading/ReadingText.h"

#include <algorithm>
#include <limits>

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    connect(this, &QAbstractSlider::valueChanged, this, &TScrollBar::describeProgress);
    connect(this, &QAbstractSlider::rangeChanged, this, &TScrollBar::describeProgress);
}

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

// A screen reader hears how far the reading has got, not the bar's raw position in milliseconds.
void TScrollBar::describeProgress()
{
    const QString text = QStringLiteral("Letto: %1; spostare la barra per andare avanti o indietro")
                             .arg(progressPercentText(value(), maximum()));
    if (text != accessibleDescription())
        setAccessibleDescription(text);
}
