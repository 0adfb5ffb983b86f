// Wiring of the reading controls to their handlers. Every handler runs inside runHandler, so an
// error ends it and is shown once.
#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {
// The playlist reacts to the user choosing an entry: a mouse click (even on the entry already
// selected) or a key that moves the current row. Filling or clearing the list in code is not a
// choice and must not start playback.
class ListKeyWatcher : public QObject {
public:
    ListKeyWatcher(QListWidget* list, std::function<void()> onChosen)
        : QObject(list), m_list(list), m_onChosen(std::move(onChosen))
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_list || event->type() != QEvent::KeyPress)
            return false;
        // Let the list handle the key right here, then see whether the current row moved.
        const int before = m_list->currentRow();
        static_cast<QObject*>(m_list)->event(event);
        if (m_list->currentRow() != before)
            m_onChosen();
        // A key the list did not want goes on to its parents as usual.
        return event->isAccepted();
    }

private:
    QListWidget* m_list;
    std::function<void()> m_onChosen;
};

// A scroll gesture is a press of the mouse on the bar until its release, a key press, or a turn
// of the wheel. Each step of it reaches the scroll handler before the bar takes its new value, so
// the gesture ends with one more call, once the bar holds its final value: that one seeks to where
// the user left the bar, whatever kind of step it was.
//
// A press on the trough keeps stepping the bar while the button is held. When a step fails
// (nothing open to seek in) the error box takes the mouse, the bar never sees the button go up, and
// it would go on stepping and failing, one box after another. So a failed step ends the gesture:
// the bar is told the button is up, and further steps are ignored until the user starts a new one.
class ScrollGesture : public QObject {
public:
    explicit ScrollGesture(QScrollBar* bar) : QObject(bar), m_bar(bar) { bar->installEventFilter(this); }

    void setOnStep(std::function<void()> onStep) { m_onStep = std::move(onStep); }

    // One step of the bar (arrow, page, thumb move, key, wheel), before the bar stores it.
    void step()
    {
        if (m_failed)
            return;
        m_stepped = true;
        m_onStep();
    }

    void endAfterFailure()
    {
        m_failed = true;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), m_bar->mapToGlobal(QPointF()),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_bar, &release);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_bar)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_failed = false;
            m_mouseDown = true;
            return false;
        case QEvent::MouseButtonRelease: {
            if (!m_mouseDown)
                return false;
            m_mouseDown = false;
            deliver(event);
            // Letting go ends the gesture even when it moved nothing (a click on the thumb).
            close();
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::Wheel: {
            if (m_mouseDown)
                return false;  // part of the mouse gesture under way
            m_failed = false;
            m_stepped = false;
            const bool accepted = deliver(event);
            if (m_stepped)
                close();
            // What the bar did not want goes on to its parents as usual.
            return accepted;
        }
        default:
            return false;
        }
    }

private:
    // Lets the bar handle the event now, so the closing call sees the value it leaves.
    bool deliver(QEvent* event)
    {
        static_cast<QObject*>(m_bar)->event(event);
        return event->isAccepted();
    }

    void close()
    {
        if (!m_failed)
            m_onStep();
        m_stepped = false;
    }

    QScrollBar* m_bar;
    std::function<void()> m_onStep;
    bool m_failed = false;
    bool m_mouseDown = false;
    bool m_stepped = false;
};
}  // namespace

void TFPlayListB::connectReadingHandlers()
{
    Ui::TFPlayListB* u = ui();
    wireClick(u->btMCILeggi, &TFPlayListB::btMCILeggiClick);
    wireClick(u->BitBPrec, &TFPlayListB::BitBPrecClick);
    wireClick(u->BitBSucc, &TFPlayListB::BitBSuccClick);
    wireClick(u->PausaLeggi, &TFPlayListB::PausaLeggiClick);
    wireClick(u->btMCIStop, &TFPlayListB::btMCIStopClick, HandlerGate::Kind::EndsReading);
    wireClick(u->BitBtn1, &TFPlayListB::BitBtn1Click);

    // A tick that finds another handler under way (its error box, say) or an Open pending is
    // skipped: ticks never pile up, and the next one comes 30 ms later anyway.
    auto tick = [this] { runHandler([this] { Timer1Timer(Timer1); }, HandlerGate::Kind::Tick); };
    connect(Timer1, &QTimer::timeout, this, tick);
    // The player says when its medium has ended: the running timer ticks at once rather than up
    // to 30 ms later, so the next article follows without a pause.
    connect(u->MediaPlayer1, &TMediaPlayer::Notify, this, [this, tick] {
        if (Timer1->isActive())
            tick();
    });

    auto* gesture = new ScrollGesture(u->ScrollBar1);
    gesture->setOnStep([this, gesture] {
        runHandler([this, gesture] {
            try {
                ScrollBar1Scroll(ui()->ScrollBar1);
            } catch (...) {
                gesture->endAfterFailure();
                throw;
            }
        });
    });
    connect(u->ScrollBar1, &QAbstractSlider::actionTriggered, gesture, [gesture](int) { gesture->step(); });

    auto listClick = [this] { runHandler([this] { ListBox1Click(ui()->ListBox1); }); };
    connect(u->ListBox1, &QAbstractItemView::clicked, this, [listClick](const QModelIndex&) { listClick(); });
    new ListKeyWatcher(u->ListBox1, listClick);

    // Articles are fetched as soon as they are picked, so an Open seldom waits for the network.
    u->MediaPlayer1->prefetchPlaylist(u->ListBox1->model(), siteOrigin(),
                                      [this](const QString& entry) { return audioAddress(entry); });
}
