#pragma once
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>

class IErrorDisplay;
class TMediaPlayer;

// The one way into the main window's event handlers. A handler runs the way the platform runs
// it: an error ends it and is shown by the error display; the program goes on.
//
// Handlers never run inside one another by accident. While a handler is running a modal loop
// (its error box, "Pausa/Leggi"'s message pass, a file dialog) or while the player's Open is
// pending, a handler that arrives waits in line and runs, in arrival order, once the way is
// clear; a pending Open's continuation runs first. A tick of the progress timer that arrives
// then is skipped, not kept; only beside the progress bar's own menu does the reading go on.
//
// A handler that a running handler calls itself runs at once, as a call does. A handler that
// waits acts on the controls as they were when it arrived (its caller takes what it reads from
// them then).
//
// The commands that end something do not wait for an Open: they abandon it quietly and take
// their place in line. "StopCancTutto" drops what waits for the reading it ends (the reading's
// own commands) and leaves the rest (page events, mouse-overs, "HomeGiornali", "?") to run in
// arrival order, before it when they came before it. "Uscita", the close box and the window's
// end drop everything that waits: the program ends.
class HandlerGate : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Reading,         // a command of the reading: waits its turn; a stop of the reading drops it
        OutsideReading,  // the page's events, mouse-overs, "HomeGiornali", "?": waits its turn
        Tick,            // the progress timer: skipped, never kept, while anything is in the way
        EndsReading,     // "StopCancTutto"
        EndsProgram,     // "Uscita", the close box, the window's end
    };

    HandlerGate(IErrorDisplay& errors, TMediaPlayer& player, QObject* parent = nullptr);

    void run(std::function<void()> handler, Kind kind = Kind::Reading);
    // Runs `loop` (something that spins a modal event loop, inside a handler or not) with the gate
    // closed to what arrives meanwhile; what came runs once no handler is under way.
    void aside(const std::function<void()>& loop);
    // The same for a control's own menu (the progress bar's), which the reading does not wait
    // for: its ticks go on meanwhile, and with them the move to the next article and that Open's
    // continuation. What else arrives waits for the menu, as for any modal loop.
    void asideTicking(const std::function<void()>& loop);

    bool busy() const;
    int waiting() const { return int(m_queue.size()); }

private:
    bool openInTheWay() const;
    bool inTheWayOfTicks() const;
    void execute(const std::function<void()>& handler);
    void drain();

    IErrorDisplay& m_errors;
    QPointer<TMediaPlayer> m_player;
    struct Waiting {
        std::function<void()> handler;
        Kind kind;
    };
    void dropWaiting(Kind dropped);

    std::deque<Waiting> m_queue;
    int m_depth = 0;     // handlers on the stack
    int m_aside = 0;     // modal loops spun by them
    int m_ticking = 0;   // ...of which menus the reading goes on beside (see asideTicking)
    int m_asideOfRunning = 0;  // the modal loops up when the innermost running handler began
    bool m_draining = false;
};
