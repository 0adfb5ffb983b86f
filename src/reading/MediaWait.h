#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

// Waits of the media layer (an Open on a slow or silent server) that keep the window alive.
//
// While a wait runs, the event loop keeps turning: the window repaints and answers the window
// system, the cursor shows that the program is busy, and the engine's bus messages arrive. User
// input is held back and handed on, in its order, once the wait is over, so no handler runs
// inside the one that is waiting. A press on one of the interrupting controls, or closing the
// main window, ends the wait at once (the waiting call then throws TelloraInterrupted) and is
// handed on right after, like any other held input.
class MediaWait {
public:
    enum class Outcome { Done, TimedOut, Interrupted };

    // Runs the event loop until `done()` holds, `timeoutMs` has passed, or the user interrupts.
    // `done()` is checked again after every wake().
    static Outcome run(const std::function<bool()>& done, qint64 timeoutMs);
    // Something a waiter may be waiting for has happened.
    static void wake();
    static bool active();

    // The main window (whose close ends a wait) and the controls whose press does.
    static void setInterrupters(QWidget* mainWindow, const QList<QWidget*>& controls);
};
