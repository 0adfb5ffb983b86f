// Wiring of the reading controls to their handlers. Every handler runs inside runHandler, so an
// error ends it and is shown once.
#include "reading/MediaWait.h"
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
// Raised while a tick (or the error box it opened) is running. A modal box spins its own event
// loop and the timer keeps firing inside it; without this, ticks would pile up underneath the box
// and each could open another one.
bool tickRunning = false;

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

// A press on the scroll bar's trough keeps stepping the bar while the button is held. When a step
// fails (nothing open to seek in) the error box takes the mouse, the bar never sees the button go
// up, and it would go on stepping and failing, one box after another. So a failed scroll ends the
// gesture: the bar is told the button is up, and further steps are ignored until the user starts
// a new one.
class ScrollGesture : public QObject {
public:
    explicit ScrollGesture(QScrollBar* bar) : QObject(bar), m_bar(bar) { bar->installEventFilter(this); }

    bool failed = false;

    void endAfterFailure()
    {
        failed = true;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), m_bar->mapToGlobal(QPointF()),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_bar, &release);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar
            && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress
                || event->type() == QEvent::Wheel))
            failed = false;
        return false;
    }

private:
    QScrollBar* m_bar;
};
}  // namespace

void TFPlayListB::connectReadingHandlers()
{
    Ui::TFPlayListB* u = ui();
    connect(u->btMCILeggi, &QPushButton::clicked, this,
            [this] { runHandler([this] { btMCILeggiClick(ui()->btMCILeggi); }); });
    connect(u->BitBPrec, &QPushButton::clicked, this,
            [this] { runHandler([this] { BitBPrecClick(ui()->BitBPrec); }); });
    connect(u->BitBSucc, &QPushButton::clicked, this,
            [this] { runHandler([this] { BitBSuccClick(ui()->BitBSucc); }); });
    connect(u->PausaLeggi, &QPushButton::clicked, this,
            [this] { runHandler([this] { PausaLeggiClick(ui()->PausaLeggi); }); });
    connect(u->btMCIStop, &QPushButton::clicked, this,
            [this] { runHandler([this] { btMCIStopClick(ui()->btMCIStop); }); });
    connect(u->BitBtn1, &QPushButton::clicked, this,
            [this] { runHandler([this] { BitBtn1Click(ui()->BitBtn1); }); });

    auto tick = [this] {
        // A tick never runs inside another handler, nor while an Open waits for the network.
        if (tickRunning || MediaWait::active())
            return;
        tickRunning = true;
        const struct Lower {
            ~Lower() { tickRunning = false; }
        } lower;
        runHandler([this] { Timer1Timer(Timer1); });
    };
    connect(Timer1, &QTimer::timeout, this, tick);
    // The player says when its medium has ended: the running timer ticks at once rather than up
    // to 30 ms later, so the next article follows without a pause.
    connect(u->MediaPlayer1, &TMediaPlayer::Notify, this, [this, tick] {
        if (Timer1->isActive())
            tick();
    });

    // Each scroll step reaches the handler before the bar takes its new value; releasing the
    // thumb is the last step and brings the player to where the thumb was left.
    auto* gesture = new ScrollGesture(u->ScrollBar1);
    auto scroll = [this, gesture] {
        if (gesture->failed)
            return;
        runHandler([this, gesture] {
            try {
                ScrollBar1Scroll(ui()->ScrollBar1);
            } catch (...) {
                gesture->endAfterFailure();
                throw;
            }
        });
    };
    connect(u->ScrollBar1, &QAbstractSlider::actionTriggered, this, [scroll](int) { scroll(); });
    connect(u->ScrollBar1, &QAbstractSlider::sliderReleased, this, scroll);

    auto listClick = [this] { runHandler([this] { ListBox1Click(ui()->ListBox1); }); };
    connect(u->ListBox1, &QAbstractItemView::clicked, this, [listClick](const QModelIndex&) { listClick(); });
    new ListKeyWatcher(u->ListBox1, listClick);

    // Articles are fetched as soon as they are picked; an Open that must wait for the network
    // keeps the window alive, and these two end such a wait at once.
    u->MediaPlayer1->prefetchPlaylist(u->ListBox1->model(), siteOrigin(),
                                      [this](const QString& entry) { return audioAddress(entry); });
    MediaWait::setInterrupters(this, {u->btMCIStop, u->Uscita});
}
