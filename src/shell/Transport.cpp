#include "shell/Transport.h"

#include "reading/TMediaPlayer.h"
#include "shell/SentenceResume.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {
// A key or the desktop's media control presses a button at once, and the button is seen down for
// a moment, as a key's press of a button always shows it.
void press(QAbstractButton* button)
{
    button->click();
    button->setDown(true);
    QTimer::singleShot(100, button, [button] { button->setDown(false); });
}
}  // namespace

Transport::Transport(TFPlayListB& window)
    : QObject(&window), m_window(window), m_sentenceResume(new SentenceResume(this))
{
    m_endTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % late: minutes late for "Fine tra 60 minuti".
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &Transport::onEndTimer);
    m_fade.setInterval(100);
    connect(&m_fade, &QTimer::timeout, this, &Transport::fadeStep);
}

void Transport::carryOut(ReadingState::Does what)
{
    Ui::TFPlayListB* u = m_window.ui();
    switch (what) {
    case ReadingState::Does::ReadAll:
        press(u->btMCILeggi);
        break;
    case ReadingState::Does::PausaLeggi:
        press(u->PausaLeggi);
        break;
    case ReadingState::Does::PauseAlone:
    case ReadingState::Does::ResumeAlone:
        // "Pausa/Leggi" leaves an entry heard alone as it is; the listener's own pause key does not.
        if (what == ReadingState::Does::ResumeAlone)
            beforeResume();
        u->MediaPlayer1->Pause();
        if (what == ReadingState::Does::PauseAlone)
            m_sentenceResume->paused();
        m_window.announcePauseOrResume();
        break;
    default:
        return;
    }
    Q_EMIT acted();
}

void Transport::play()
{
    carryOut(state().does(ReadingState::Command::Play));
}

void Transport::pause()
{
    carryOut(state().does(ReadingState::Command::Pause));
}

void Transport::playPause()
{
    carryOut(state().does(ReadingState::Command::PlayPause));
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

bool Transport::seeks() const
{
    return state().does(ReadingState::Command::Seek) == ReadingState::Does::Seek;
}

void Transport::seekBy(qint64 deltaMs)
{
    if (!seeks())
        return;
    const qint64 from = std::max<qint64>(0, m_window.ui()->MediaPlayer1->Position());
    seekTo(from + deltaMs);
}

void Transport::stepBack()
{
    if (!seeks())
        return;
    seekBy(-kStepMs);
    m_window.announce(QStringLiteral("indietro 10 secondi"), TFPlayListB::Repeat::Always);
}

void Transport::stepForward()
{
    if (!seeks())
        return;
    seekBy(kStepMs);
    m_window.announce(QStringLiteral("avanti 10 secondi"), TFPlayListB::Repeat::Always);
}

void Transport::seekTo(qint64 ms)
{
    if (!seeks())
        return;
    TMediaPlayer* player = m_window.ui()->MediaPlayer1;
    const qint64 from = player->Position();
    // At its end the medium has ended: the progress tick finds it there and the reading moves on.
    player->setPosition(std::clamp<qint64>(ms, 0, articleLength()));
    const qint64 to = player->Position();
    m_window.ui()->ScrollBar1->setPos(to);
    Q_EMIT sought(from, to);
}
