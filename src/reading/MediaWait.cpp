/*
 * Blocks a caller on a condition by running a nested event loop, while an application-wide event
 * filter queues user input. Waits may nest, and they share one InputHold: the outermost run()
 * installs the filter and, at its end, removes it and posts the queued input back. Both wake() and
 * interrupt() merely quit the innermost loop; run() then looks at the condition and the flags
 * again to decide whether to go on. Nothing is locked, so all of it belongs on the GUI thread.
 */
#include "reading/MediaWait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <memory>

namespace {

// The receiver may be destroyed during the wait; its pointer then turns null and release() skips
// the entry.
struct HeldEvent {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;  // null: a close of `receiver`
};

class InputHold : public QObject {
public:
    QPointer<QWidget> mainWindow;
    QList<QPointer<QWidget>> interrupters;
    std::deque<HeldEvent> held;
    // The innermost running loop, a local of run(), or null when no wait runs.
    QEventLoop* loop = nullptr;
    int depth = 0;
    // Cleared only when an outermost wait starts, so one interruption ends all the nested waits,
    // not just the innermost.
    bool interrupted = false;

    void interrupt()
    {
        interrupted = true;
        if (loop)
            loop->quit();
    }

    bool isInterrupter(QWidget* w) const
    {
        // A press may land on a child inside a control, so descendants count too. Controls
        // destroyed since they were set are null here and match nothing.
        for (const QPointer<QWidget>& c : interrupters)
            if (c && w && (c == w || c->isAncestorOf(w)))
                return true;
        return false;
    }

    bool isMainWindow(QObject* o) const
    {
        if (!mainWindow)
            return false;
        if (o == mainWindow)
            return true;
        // A close can reach the native window object rather than the widget, so either one counts
        // as the main window.
        return o->isWindowType() && mainWindow->windowHandle() == o;
    }

    // Hands the held input on, in its order, through the ordinary event queue.
    void release()
    {
        while (!held.empty()) {
            HeldEvent h = std::move(held.front());
            held.pop_front();
            if (!h.receiver)
                continue;
            if (!h.event) {
                QObject* r = h.receiver;
                // Queued, so the close keeps its place among the posted events. Qt discards the
                // call if `r` is destroyed first, so the plain pointer is not used after that.
                QMetaObject::invokeMethod(
                    r,
                    [r] {
                        if (auto* w = qobject_cast<QWidget*>(r))
                            w->close();
                        else if (auto* win = qobject_cast<QWindow*>(r))
                            win->close();
                    },
                    Qt::QueuedConnection);
                continue;
            }
            // The event queue takes ownership, hence release() on the pointer.
            QCoreApplication::postEvent(h.receiver, h.event.release());
        }
    }

private:
    // The widget at `pos` (window coordinates) of the top-level widget shown in `window`.
    static QWidget* widgetUnder(QWindow* window, const QPoint& pos, QWidget** topOut)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window) {
                *topOut = top;
                QWidget* child = top->childAt(pos);
                return child ? child : top;
            }
        }
        return nullptr;
    }

protected:
    // Installed only while a wait runs. Returning true stops the event here; false lets it through
    // at once.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Close:
            if (!isMainWindow(o))
                return false;
            held.push_back({o, nullptr});
            interrupt();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (o->isWindowType()) {
                // From the window system: hand it on later to the widget it was meant for, as
                // the window would have (a window does not take a mouse event back later).
                QWidget* top = nullptr;
                QWidget* target = widgetUnder(static_cast<QWindow*>(o), me->position().toPoint(), &top);
                if (target) {
                    if (e->type() == QEvent::MouseButtonPress && isInterrupter(target))
                        interrupt();
                    // The event is rebuilt because its position must be relative to the target:
                    // (110, 60) in the window becomes (10, 10) in a widget placed at (100, 50).
                    held.push_back({target, std::make_unique<QMouseEvent>(
                                                me->type(), target->mapFrom(top, me->position()),
                                                me->scenePosition(), me->globalPosition(), me->button(),
                                                me->buttons(), me->modifiers(), me->pointingDevice())});
                    return true;
                }
            } else if (e->type() == QEvent::MouseButtonPress && isInterrupter(qobject_cast<QWidget*>(o))) {
                interrupt();
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(e);
            const bool activates = ke->key() == Qt::Key_Space || ke->key() == Qt::Key_Return
                || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Select;
            // A key can arrive at the window before any widget, so the focus widget tells which
            // control it would press.
            if (activates && isInterrupter(QApplication::focusWidget()))
                interrupt();
            break;
        }
        case QEvent::Shortcut:
            if (isInterrupter(qobject_cast<QWidget*>(o)))
                interrupt();
            break;
        case QEvent::Wheel:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            break;
        // Painting, timers and posted calls pass, which keeps the window and the awaited work
        // going.
        default:
            return false;
        }
        // Qt destroys the original once it has been delivered, so a copy is kept.
        held.push_back({o, std::unique_ptr<QEvent>(e->clone())});
        return true;
    }
};

InputHold& hold()
{
    static InputHold* h = new InputHold;  // lives as long as the process
    return *h;
}

}  // namespace

void MediaWait::setInterrupters(QWidget* mainWindow, const QList<QWidget*>& controls)
{
    InputHold& h = hold();
    h.mainWindow = mainWindow;
    h.interrupters.clear();
    for (QWidget* c : controls)
        h.interrupters << c;
}

bool MediaWait::active()
{
    return hold().depth > 0;
}

void MediaWait::wake()
{
    // With no wait running this does nothing. A wake that comes too early is harmless to the wait:
    // run() finds its condition still false and enters the loop again.
    if (QEventLoop* loop = hold().loop)
        loop->quit();
}

MediaWait::Outcome MediaWait::run(const std::function<bool()>& done, qint64 timeoutMs)
{
    // A condition that already holds costs no loop and leaves the input alone.
    if (done())
        return Outcome::Done;
    InputHold& h = hold();
    if (!QCoreApplication::instance())
        return done() ? Outcome::Done : Outcome::TimedOut;

    const bool outermost = h.depth == 0;
    if (outermost) {
        h.interrupted = false;
        qApp->installEventFilter(&h);
    }
    ++h.depth;
    QEventLoop loop;
    QEventLoop* outerLoop = h.loop;
    // Saved and put back like a stack, so after an inner wait wake() reaches the outer loop again.
    h.loop = &loop;

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // The timer takes an int: -5 becomes 0, and 3000000000 becomes 2147483647. With 0 it fires on
    // the loop's first turn.
    deadline.start(int(qBound<qint64>(0, timeoutMs, qint64(INT_MAX))));

    // Most waits are over in a few milliseconds; only a longer one shows the busy cursor.
    bool busyShown = false;
    QTimer busy;
    busy.setSingleShot(true);
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QObject::connect(&busy, &QTimer::timeout, &loop, [&] {
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            // Override cursors stack, so this flag pairs the one set here with exactly one
            // restore.
            busyShown = true;
        });
    busy.start(150);

    Outcome outcome = Outcome::Done;
    while (true) {
        // Tested first, so a condition met in the same turn as a press or the deadline still
        // counts as Done.
        if (done()) {
            outcome = Outcome::Done;
            break;
        }
        if (h.interrupted) {
            outcome = Outcome::Interrupted;
            break;
        }
        if (timedOut) {
            outcome = Outcome::TimedOut;
            break;
        }
        // A loop cannot run once the application has been told to quit: the wait ends then,
        // as if interrupted, so the program can go.
        if (loop.exec() < 0) {
            outcome = Outcome::Interrupted;
            break;
        }
    }

    if (busyShown)
        QGuiApplication::restoreOverrideCursor();
    h.loop = outerLoop;
    --h.depth;
    if (outermost) {
        // The filter goes before the input is handed on, or it could catch the same events again.
        // An inner wait leaves the queue alone, since the outer one is still holding input back.
        qApp->removeEventFilter(&h);
        h.release();
    }
    return outcome;
}
