#include "reading/TMediaPlayer.h"

#include "common/AudioOutput.h"

#include "common/TelloraError.h"
#include "reading/ArticleFetcher.h"

#include <QAbstractItemModel>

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
    adopt(std::move(engine));
}

void TMediaPlayer::adopt(std::unique_ptr<IMediaEngine> engine)
{
    m_engine = std::move(engine);
    if (m_engine)
        connect(m_engine.get(), &IMediaEngine::ended, this, &TMediaPlayer::Notify, Qt::QueuedConnection);
}

IMediaEngine& TMediaPlayer::anyEngine()
{
    if (!m_engine)
        adopt(makeDefaultMediaEngine());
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
    // A file fetched whole in the background plays from memory; anything else (a fetch still
    // running or failed, a file over the cap, a local file) is read from where it is.
    const QByteArray copy = m_fetcher ? m_fetcher->copy(m_fileName) : QByteArray();
    if (!copy.isNull())
        e.openFromMemory(m_fileName, copy);
    else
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

void TMediaPlayer::prefetchPlaylist(QAbstractItemModel* playlist, const QString& siteOrigin,
                                    std::function<QString(const QString&)> addressOf)
{
    delete m_fetcher;
    m_fetcher = new ArticleFetcher(siteOrigin, this);
    auto fetchRows = [this, playlist, addressOf](int first, int last) {
        for (int row = first; row <= last; ++row)
            m_fetcher->fetch(addressOf(playlist->index(row, 0).data().toString()));
    };
    connect(playlist, &QAbstractItemModel::rowsInserted, m_fetcher,
            [fetchRows](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    fetchRows(first, last);
            });
    // The playlist is only ever emptied as a whole ("StopCancTutto", the exit).
    connect(playlist, &QAbstractItemModel::modelReset, m_fetcher, [this, playlist, fetchRows] {
        m_fetcher->dropAll();
        if (playlist->rowCount() > 0)
            fetchRows(0, playlist->rowCount() - 1);
    });
    connect(playlist, &QAbstractItemModel::rowsRemoved, m_fetcher, [this, playlist] {
        if (playlist->rowCount() == 0)
            m_fetcher->dropAll();
    });
    if (playlist->rowCount() > 0)
        fetchRows(0, playlist->rowCount() - 1);
}
