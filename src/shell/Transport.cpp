// The transport: what each command does in the state it finds the reading in.
//
//                idle            reading, playing   reading, paused    after the end
//   play         "Leggi tutto"   nothing            "Pausa/Leggi"      nothing (the timer runs)
//   pause        nothing         "Pausa/Leggi"      nothing            nothing
//   resume       nothing         nothing            "Pausa/Leggi"      nothing
//   playPause    "Leggi tutto"   "Pausa/Leggi"      "Pausa/Leggi"      "Leggi tutto"
//   seek         nothing         moves, plays on    moves, stays paused  nothing
//
// A medium played alone from the playlist (a click on it, with no reading running) can be sought
// too; it is not paused by these commands, as "Pausa/Leggi" does not pause it either.
#include "shell/Transport.h"

#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QTimer>
#include <algorithm>

Transport::Transport(TFPlayListB& window) : QObject(&window), m_window(window)
{
    m_endTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % late: minutes late for "Fine tra 60 minuti".
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &Transport::onEndTimer);
    m_fade.setInterval(100);
    connect(&m_fade, &QTimer::timeout, this, &Transport::fadeStep);
}

namespace {
IMediaEngine::Mode modeOf(const TMediaPlayer& player)
{
    return player.isOpen() ? player.engine()->mode() : IMediaEngine::Mode::NotOpen;
}
}  // namespace

bool Transport::isReading() const
{
    return ReadingStarted && m_window.Timer1->isActive();
}

bool Transport::isPlaying() const
{
    return modeOf(*m_window.ui()->MediaPlayer1) == IMediaEngine::Mode::Playing;
}

bool Transport::isPaused() const
{
    return modeOf(*m_window.ui()->MediaPlayer1) == IMediaEngine::Mode::Paused;
}

void Transport::play()
{
    Ui::TFPlayListB* u = m_window.ui();
    if (isPlaying())
        return;
    if (!m_window.Timer1->isActive())
        m_window.btMCILeggiClick(u->btMCILeggi);
    else if (isPaused())
        m_window.PausaLeggiClick(u->PausaLeggi);
}

void Transport::pause()
{
    if (isReading() && isPlaying())
        m_window.PausaLeggiClick(m_window.ui()->PausaLeggi);
}

void Transport::resume()
{
    if (isReading() && isPaused())
        m_window.PausaLeggiClick(m_window.ui()->PausaLeggi);
}

void Transport::playPause()
{
    Ui::TFPlayListB* u = m_window.ui();
    if (playPauseResumes())
        m_window.PausaLeggiClick(u->PausaLeggi);
    else
        m_window.btMCILeggiClick(u->btMCILeggi);
}

void Transport::next()
{
    m_window.BitBSuccClick(m_window.ui()->BitBSucc);
}

void Transport::prev()
{
    m_window.BitBPrecClick(m_window.ui()->BitBPrec);
}

qint64 Transport::articleLength() const
{
    return std::max<qint64>(0, m_window.ui()->MediaPlayer1->TrackLength(1));
}

void Transport::seekBy(qint64 deltaMs)
{
    if (!canSeek())
        return;
    const qint64 from = std::max<qint64>(0, m_window.ui()->MediaPlayer1->Position());
    seekTo(from + deltaMs);
}

void Transport::stepBack()
{
    if (!canSeek())
        return;
    seekBy(-kStepMs);
    m_window.announce(QStringLiteral("indietro 10 secondi"), TFPlayListB::Repeat::Always);
}

void Transport::stepForward()
{
    if (!canSeek())
        return;
    seekBy(kStepMs);
    m_window.announce(QStringLiteral("avanti 10 secondi"), TFPlayListB::Repeat::Always);
}

void Transport::seekTo(qint64 ms)
{
    if (!canSeek())
        return;
    TMediaPlayer* player = m_window.ui()->MediaPlayer1;
    const qint64 from = player->Position();
    // At its end the medium has ended: the progress tick finds it there and the reading moves on.
    player->setPosition(std::clamp<qint64>(ms, 0, articleLength()));
    const qint64 to = player->Position();
    m_window.ui()->ScrollBar1->setPos(to);
    Q_EMIT sought(from, to);
}
