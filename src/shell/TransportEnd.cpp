// Ending the reading later: at the end of the article being read, or after some minutes.
//
// At the end of the article: the progress tick finds the article ended as usual, and rather than
// moving on it halts the reading there (the player stopped, the idle picture, the timer off), with
// the cursor on the next entry, so that "Leggi tutto" reads it. The player does not go on into the
// next entry without a break while this is set.
//
// After some minutes: over the last seconds the sound fades out, then what is heard pauses (the
// reading, or an entry heard alone), so that "Pausa/Leggi" (or the reading key, for that entry)
// goes on from there at the volume it had.
#include "reading/TMediaPlayer.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <algorithm>

void Transport::cancelTimedEnd()
{
    m_endTimer.stop();
    m_fade.stop();
    m_endMinutes = 0;
    if (m_fadeFactor != 1.0) {
        m_fadeFactor = 1.0;
        applyVolume();
    }
}

void Transport::setEndAfterThis(bool on)
{
    const bool minutes = m_endMinutes != 0;
    if (on == m_endAfterThis && !(on && minutes))
        return;
    cancelTimedEnd();
    m_endAfterThis = on;
    m_window.ui()->MediaPlayer1->movesOnChanged();
    m_window.announce(on ? QStringLiteral("fine dopo questo articolo")
                         : QStringLiteral("fine dopo questo articolo annullata"));
    Q_EMIT endChanged();
}

void Transport::endIn(int minutes)
{
    if (minutes <= 0) {
        endNone();
        return;
    }
    const bool wasAfterThis = m_endAfterThis;
    m_endAfterThis = false;
    cancelTimedEnd();
    m_endMinutes = minutes;
    m_fadeMs = std::min(kFadeMs, minutes * m_minuteMs);
    m_endTimer.start(minutes * m_minuteMs - m_fadeMs);
    m_endAt.setRemainingTime(qint64(minutes) * m_minuteMs);
    if (wasAfterThis)
        m_window.ui()->MediaPlayer1->movesOnChanged();
    m_window.announce(QStringLiteral("fine tra %1 minuti").arg(minutes));
    Q_EMIT endChanged();
}

void Transport::endNone()
{
    const bool any = m_endAfterThis || m_endMinutes != 0;
    cancelTimedEnd();
    if (m_endAfterThis) {
        m_endAfterThis = false;
        m_window.ui()->MediaPlayer1->movesOnChanged();
    }
    if (any)
        Q_EMIT endChanged();
}

qint64 Transport::timedEndLeftMs() const
{
    if (m_endMinutes == 0)
        return -1;
    if (m_endTimer.isActive())
        return std::max<qint64>(m_fadeMs, m_endAt.remainingTime());
    return m_fadeLeftMs;
}

bool Transport::haltsAtThisEnd()
{
    if (!m_endAfterThis)
        return false;
    m_endAfterThis = false;
    Q_EMIT endChanged();
    return true;
}

void Transport::onEndTimer()
{
    m_fadeLeftMs = m_fadeMs;
    m_fade.start();
    fadeStep();
}

void Transport::fadeStep()
{
    m_fadeLeftMs = std::max(0, m_fadeLeftMs - m_fade.interval());
    m_fadeFactor = double(m_fadeLeftMs) / m_fadeMs;
    applyVolume();
    if (m_fadeLeftMs > 0)
        return;
    m_fade.stop();
    m_endMinutes = 0;
    Q_EMIT endChanged();
    // The pause is a command of the reading: it waits its turn as a click on "Pausa/Leggi" would.
    // It pauses whatever is heard, an entry heard alone too. The volume comes back once that is
    // halted, for whoever goes on with it, whatever the pause and the seek below do (an error
    // there ends the handler, not the silence). What the sound output still held of the fade
    // (heard through a sound server, about a second of it) is let go of where the article stands,
    // so that it goes on as loud as it was.
    m_window.runHandler([this] {
        const struct VolumeBack {
            Transport* transport;
            ~VolumeBack()
            {
                transport->m_fadeFactor = 1.0;
                transport->applyVolume();
            }
        } volumeBack{this};
        pause();
        const ReadingState now = state();
        if (now.is(Reading::Paused) || now.is(Reading::AlonePaused)) {
            TMediaPlayer* player = m_window.ui()->MediaPlayer1;
            player->setPosition(player->Position());
        }
    });
}
