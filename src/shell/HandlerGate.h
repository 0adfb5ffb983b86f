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
// then is skipped, not kept. A handler that a running handler calls itself runs at once, as a
// call does. The commands that end a reading ("StopCancTutto", "Uscita", the close box) do not
// wait: they abandon a pending Open quietly, drop what waits in line (it was meant for the
// reading just ended) and run.
class HandlerGate : public QObject {
    Q_OBJECT
public:
    enum class Kind { Ordinary, Tick, EndsReading };

    HandlerGate(IErrorDisplay& errors, TMediaPlayer& player, QObject* parent = nullptr);

    void run(std::function<void()> handler, Kind kind = Kind::Ordinary);
    // Runs `loop` (something that spins a modal event loop inside a handler) with the gate
    // closed to what arrives meanwhile.
    void aside(const std::function<void()>& loop);

    bool busy() const;
    int waiting() const { return int(m_queue.size()); }

private:
    bool openInTheWay() const;
    void execute(const std::function<void()>& handler);
    void drain();

    IErrorDisplay& m_errors;
    QPointer<TMediaPlayer> m_player;
    std::deque<std::function<void()>> m_queue;
    int m_depth = 0;     // handlers on the stack
    int m_aside = 0;     // modal loops spun by them
    bool m_draining = false;
};
