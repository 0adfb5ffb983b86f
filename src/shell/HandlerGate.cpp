#include "shell/HandlerGate.h"

#include "common/TelloraError.h"
#include "reading/TMediaPlayer.h"
#include "shell/ErrorDisplay.h"

#include <exception>
#include <utility>

namespace {
// Counts one more for as long as it lives.
struct Counted {
    explicit Counted(int& n) : n(n) { ++n; }
    ~Counted() { --n; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    int& n;
};
}  // namespace

HandlerGate::HandlerGate(IErrorDisplay& errors, TMediaPlayer& player, QObject* parent)
    : QObject(parent), m_errors(errors), m_player(&player)
{
    // The Open's news comes from the event loop (the player says so only when the engine had
    // news after Open returned); its continuation (or its error box) runs then, as a handler of
    // its own, ahead of what waits in line.
    connect(&player, &TMediaPlayer::openSettled, this, &HandlerGate::drain);
}

bool HandlerGate::openInTheWay() const
{
    return m_player && m_player->isOpenPending();
}

bool HandlerGate::busy() const
{
    return m_depth > 0 || m_aside > 0 || openInTheWay();
}

// Only a menu that the reading goes on beside is up, if anything: a tick may run.
bool HandlerGate::inTheWayOfTicks() const
{
    return m_depth > 0 || m_aside > m_ticking || openInTheWay() || (m_aside == 0 && !m_queue.empty());
}

void HandlerGate::run(std::function<void()> handler, Kind kind)
{
    const bool ends = kind == Kind::EndsReading || kind == Kind::EndsProgram;
    // Called by the running handler itself: a plain call.
    if (m_depth > 0 && m_aside == m_asideOfRunning) {
        if (ends && m_player)
            m_player->cancelOpen();
        execute(handler);
        return;
    }
    if (ends && openInTheWay())
        m_player->cancelOpen();
    switch (kind) {
    case Kind::Tick:
        if (inTheWayOfTicks())
            return;
        execute(handler);
        drain();
        return;
    case Kind::EndsProgram:
        m_queue.clear();
        if (m_aside > 0) {
            m_queue.push_back({std::move(handler), kind});
            return;
        }
        break;
    case Kind::EndsReading:
        dropWaiting(Kind::Reading);
        // What is left came before: it runs first, as it would have without the wait.
        if (m_aside > 0 || !m_queue.empty()) {
            m_queue.push_back({std::move(handler), kind});
            drain();
            return;
        }
        break;
    case Kind::Reading:
    case Kind::OutsideReading:
        if (busy() || !m_queue.empty()) {
            m_queue.push_back({std::move(handler), kind});
            return;
        }
        break;
    }
    execute(handler);
    drain();
}

void HandlerGate::dropWaiting(Kind dropped)
{
    std::erase_if(m_queue, [dropped](const Waiting& w) { return w.kind == dropped; });
}

void HandlerGate::aside(const std::function<void()>& loop)
{
    {
        const Counted aside(m_aside);
        loop();
    }
    drain();  // a loop outside any handler (the bar's menu): what came meanwhile runs now
}

void HandlerGate::asideTicking(const std::function<void()>& loop)
{
    {
        const Counted aside(m_aside);
        const Counted ticking(m_ticking);
        loop();
    }
    drain();
}

void HandlerGate::execute(const std::function<void()>& handler)
{
    const Counted running(m_depth);
    const int outerAside = std::exchange(m_asideOfRunning, m_aside);
    struct Restore {
        int& at;
        int was;
        ~Restore() { at = was; }
    } restore{m_asideOfRunning, outerAside};
    QString error;
    try {
        handler();
        return;
    } catch (const TelloraError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    aside([&] { m_errors.showError(errorDisplayText(error)); });
}

void HandlerGate::drain()
{
    // The drain under way, or the end of the running handler or loop, goes on from here. Beside
    // a menu the reading goes on: only a settled Open's continuation runs, the rest waits.
    if (m_draining || m_depth > 0 || m_aside > m_ticking)
        return;
    m_draining = true;
    while (m_player) {
        if (m_player->isOpenSettled()) {
            QPointer<TMediaPlayer> player = m_player;
            execute([player] {
                if (player)
                    player->finishOpen();
            });
            continue;
        }
        if (openInTheWay() || m_queue.empty() || m_aside > 0)
            break;
        std::function<void()> next = std::move(m_queue.front().handler);
        m_queue.pop_front();
        execute(next);
    }
    m_draining = false;
}
