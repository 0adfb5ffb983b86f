#pragma once
// What the cheapest 30 ms displays cost on this machine, measured as the program's tick is: the
// GUI thread's CPU in the timer's handler and in the repaints that follow it, up to the next
// tick. They tell how far below the program's tick Qt's widget painting lets any display go.
#include <QList>
#include <QString>

namespace bench {

class BenchApplication;

struct WidgetFloorTicks {
    QList<double> patch;   // a 60×17 widget filled with one colour on every tick, nothing read
    QList<double> folded;  // one widget for the bar and its text, the position read from the sink
};

// Plays `url` once through a plain playbin for each of the two displays (one after the other)
// and adds their ticks to `ticks`.
void measureWidgetFloor(BenchApplication& app, const QString& url, WidgetFloorTicks& ticks);

}  // namespace bench
