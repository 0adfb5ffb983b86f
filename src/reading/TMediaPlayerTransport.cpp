// The component's transport: Play, Stop, Pause, the position, the length, the display and the
// speed, each on the open engine or raising "No MCI device open".
#include "reading/TMediaPlayer.h"

#include "common/TelloraError.h"

#include <utility>

void TMediaPlayer::transport(const std::function<void(IMediaEngine&)>& call)
{
    IMediaEngine& e = openEngine();
    forgetPosition();
    ++m_transportCalls;
    call(e);
    --m_transportCalls;
    if (m_transportCalls == 0 && !m_lostInCall.isEmpty())
        throw TelloraError(std::exchange(m_lostInCall, {}));
}

void TMediaPlayer::Play()
{
    transport([](IMediaEngine& e) {
        // Automatic rewind: a medium that has played to its end starts again from the top.
        if (e.position() == e.length())
            e.seek(0);
        if (e.mode() != IMediaEngine::Mode::NotOpen)
            e.play();
    });
}

void TMediaPlayer::Stop()
{
    transport([](IMediaEngine& e) { e.stop(); });
}

void TMediaPlayer::Pause()
{
    transport([](IMediaEngine& e) {
        switch (e.mode()) {
        case IMediaEngine::Mode::Playing:
            e.pause();
            break;
        case IMediaEngine::Mode::Paused:
            e.resume();
            break;
        default:
            break;
        }
    });
}

qint64 TMediaPlayer::Position()
{
    if (m_heldPosition)
        return *m_heldPosition;
    // With nothing open there is no position. -1 is below every length, so a progress tick that
    // compares it with the bar's maximum never takes a closed player for one that has ended.
    const qint64 position = isOpen() ? m_engine->position() : -1;
    if (m_holds > 0)
        m_heldPosition = position;
    return position;
}

void TMediaPlayer::setPosition(qint64 ms)
{
    transport([ms](IMediaEngine& e) { e.seek(ms); });
}

qint64 TMediaPlayer::TrackLength(int /*track*/)
{
    return openEngine().length();
}

void TMediaPlayer::setDisplay(QWidget* window)
{
    m_display = window;
    if (isOpen() && m_engine->hasVideo())
        m_engine->setDisplay(window);
}

void TMediaPlayer::setDisplayRect(const QRect& rect)
{
    m_displayRect = rect;
    if (isOpen() && m_engine->hasVideo())
        m_engine->setDisplayRect(rect);
}

void TMediaPlayer::setRate(double rate)
{
    if (!(rate > 0) || rate == m_rate)
        return;
    m_rate = rate;
    forgetPosition();
    if (!m_continuation.isEmpty() && m_engine && !m_engine->isContinuingInto(m_continuation)) {
        m_continuation.clear();  // the engine lets go of it at another speed
        m_engine->dropContinuation();
    }
    if (m_engine)
        m_engine->setRate(rate);
    if (m_prepared.engine)
        m_prepared.engine->setRate(rate);
    Q_EMIT rateChanged(rate);
}

void TMediaPlayer::setVolume(double volume)
{
    if (!(volume >= 0) || volume == m_volume)
        return;
    m_volume = volume;
    if (m_engine)
        m_engine->setVolume(volume);
    if (m_prepared.engine)
        m_prepared.engine->setVolume(volume);
}
