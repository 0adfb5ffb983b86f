#include "reading/TMediaPlayer.h"

#include "common/TelloraError.h"

TMediaPlayer::TMediaPlayer(QWidget* parent) : QWidget(parent)
{
    setVisible(false);
}

TMediaPlayer::~TMediaPlayer()
{
    if (m_engine)
        m_engine->close();
}

void TMediaPlayer::setEngine(std::unique_ptr<IMediaEngine> engine)
{
    if (m_engine)
        m_engine->close();
    m_engine = std::move(engine);
}

IMediaEngine& TMediaPlayer::anyEngine()
{
    if (!m_engine)
        m_engine = makeDefaultMediaEngine();
    return *m_engine;
}

IMediaEngine& TMediaPlayer::openEngine()
{
    if (!isOpen())
        throw TelloraError(QStringLiteral("No MCI device open"));
    return *m_engine;
}

bool TMediaPlayer::isOpen() const
{
    return m_engine && m_engine->mode() != IMediaEngine::Mode::NotOpen;
}

void TMediaPlayer::Open()
{
    IMediaEngine& e = anyEngine();
    e.close();
    e.open(m_fileName);
    if (m_display && e.hasVideo()) {
        e.setDisplay(m_display);
        if (m_displayRect.isValid())
            e.setDisplayRect(m_displayRect);
    }
}

void TMediaPlayer::Play()
{
    IMediaEngine& e = openEngine();
    // Automatic rewind: a medium that has played to its end starts again from the top.
    if (e.position() == e.length())
        e.seek(0);
    e.play();
}

void TMediaPlayer::Stop()
{
    openEngine().stop();
}

void TMediaPlayer::Pause()
{
    IMediaEngine& e = openEngine();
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
}

qint64 TMediaPlayer::Position()
{
    // With nothing open there is no position. -1 is below every length, so a progress tick that
    // compares it with the bar's maximum never takes a closed player for one that has ended.
    return isOpen() ? m_engine->position() : -1;
}

void TMediaPlayer::setPosition(qint64 ms)
{
    openEngine().seek(ms);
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

void TMediaPlayer::Close()
{
    if (m_engine)
        m_engine->close();
}
