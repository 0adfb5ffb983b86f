// What MPRIS asks the window to do: each command queued from the bus, and the properties it may
// write (Volume, Rate).
#include "shell/MprisPlayer.h"

#include "shell/PlaybackSpeed.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <algorithm>
#include <cmath>

// Below 0 counts as 0, as MPRIS asks; above the most the window offers, that most.
void MprisPlayer::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    m_window.transport().setVolume(std::max(0.0, volume));
    refresh();
}

void MprisPlayer::setRate(double rate)
{
    if (std::isnan(rate) || rate < 0)
        return;
    if (rate == 0) {
        pause();
        return;
    }
    m_window.setSpeed(nearestSpeed(rate));
    refresh();
}

void MprisPlayer::runQueued(std::function<void()> command)
{
    QMetaObject::invokeMethod(
        this,
        [this, command = std::move(command)] {
            command();
            refresh();
        },
        Qt::QueuedConnection);
}

// Each command goes to the window's handler gate like a click: it may wait its turn behind a
// pending Open or an error box, and what it does is decided when its turn comes.
void MprisPlayer::command(std::function<void(TFPlayListB&)> what)
{
    runQueued([this, what = std::move(what)] {
        m_window.runHandler([this, what] {
            what(m_window);
            refresh();
        });
    });
}

void MprisPlayer::playPause()
{
    command([](TFPlayListB& w) { w.transport().playPause(); });
}

void MprisPlayer::play()
{
    command([](TFPlayListB& w) { w.transport().play(); });
}

void MprisPlayer::pause()
{
    command([](TFPlayListB& w) { w.transport().pause(); });
}

// Stopping here must not empty the playlist the way "StopCancTutto" does: it only pauses.
void MprisPlayer::stop()
{
    pause();
}

void MprisPlayer::next()
{
    command([](TFPlayListB& w) { w.transport().next(); });
}

void MprisPlayer::previous()
{
    command([](TFPlayListB& w) { w.transport().prev(); });
}

// Back before the start goes to the start; on past the end goes to the end, and the reading moves
// on as at the article's own end (MPRIS: "acts like a call to Next"). Playing or paused, the
// article stays so; with nothing playing or paused nothing happens (CanSeek is false then).
void MprisPlayer::seek(qlonglong offsetUs)
{
    command([offsetUs](TFPlayListB& w) { w.transport().seekBy(offsetUs / 1000); });
}

void MprisPlayer::setPosition(const QDBusObjectPath& trackId, qlonglong positionUs)
{
    command([this, trackId, positionUs](TFPlayListB& w) {
        // A request for another track than the one open, or outside it, is ignored.
        const QVariantMap now = metadata();
        if (now.isEmpty() || now.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>() != trackId)
            return;
        if (positionUs < 0 || positionUs > now.value(QStringLiteral("mpris:length")).toLongLong())
            return;
        w.transport().seekTo(positionUs / 1000);
    });
}

void MprisPlayer::raise()
{
    runQueued([this] {
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    });
}

void MprisPlayer::quit()
{
    runQueued([this] {
        m_window.runHandler([this] { m_window.UscitaClick(m_window.ui()->Uscita); }, HandlerGate::Kind::EndsProgram);
    });
}
