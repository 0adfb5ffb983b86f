// Wiring of the reading controls to their handlers. Every handler runs inside runHandler, so an
// error ends it and is shown once.
#include "common/TelloraError.h"
#include "reading/TMediaPlayer.h"
#include "shell/InputWatchers.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QTimer>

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
    // Within one tick the player's position is asked of the engine once (see PositionHold).
    auto tick = [this] {
        runHandler([this] {
            TMediaPlayer::PositionHold samePosition(*ui()->MediaPlayer1);
            Timer1Timer(Timer1);
        }, HandlerGate::Kind::Tick);
    };
    connect(Timer1, &QTimer::timeout, this, tick);
    // The player says when its medium has ended: the running timer ticks at once rather than up
    // to 30 ms later, so the next article follows without a pause.
    connect(u->MediaPlayer1, &TMediaPlayer::Notify, this, [this, tick] {
        if (Timer1->isActive()) {
            wakeTicks();
            tick();
        }
    });

    auto* gesture = new ScrollGesture(u->ScrollBar1);
    gesture->setOnStep([this, gesture] {
        runHandler([this, gesture, step = barStepNow()] {
            try {
                ScrollBar1Scroll(ui()->ScrollBar1, step);
            } catch (...) {
                gesture->endAfterFailure();
                throw;
            }
        });
    });
    connect(u->ScrollBar1, &QAbstractSlider::actionTriggered, gesture, [gesture](int) { gesture->step(); });
    // The reading goes on while the bar's menu is up: the platform keeps delivering the timer then.
    gesture->setAside([this](const std::function<void()>& menu) { gate().asideTicking(menu); });

    auto listClick = [this] {
        runHandler([this, clicked = PlaylistAsItCame::of(*ui()->ListBox1)] { ListBox1Click(ui()->ListBox1, clicked); });
    };
    connect(u->ListBox1, &QAbstractItemView::clicked, this, [listClick](const QModelIndex&) { listClick(); });
    new ListKeyWatcher(u->ListBox1, listClick);

    // The player goes on into the next article without a break only where the tick will open
    // it when this one ends: the reading runs and does not end with this article, the article
    // playing is the one the reading is at, and the next is the entry after it.
    u->MediaPlayer1->setMovesOnTo([this](const QString& address) {
        const QListWidgetItem* next = ui()->ListBox1->item(PlayIndex + 1);
        return Timer1->isActive() && !transport().endsAfterThis() && rowBeingRead() >= 0 && next
            && audioAddress(next->text()) == address;
    });
    // While the reading is idle, the entry "Leggi tutto" would open is opened ahead, so that it
    // sounds at once: the button's own test, on the list and the captions as they are.
    u->MediaPlayer1->setOpensFirst([this]() -> QString {
        const int row = Timer1->isActive() ? -1 : rowReadAllOpens();
        return row >= 0 ? audioAddress(ui()->ListBox1->item(row)->text()) : QString();
    });
    // An article that had to be opened again where it stood and could not be is reported the way
    // a failed Open is.
    connect(u->MediaPlayer1, &TMediaPlayer::failed, this,
            [this](const QString& message) { runHandler([message] { throw TelloraError(message); }); });

    // Articles are fetched as soon as they are picked, so an Open seldom waits for the network.
    u->MediaPlayer1->prefetchPlaylist(u->ListBox1->model(), siteOrigin(),
                                      [this](const QString& entry) { return audioAddress(entry); });
}
