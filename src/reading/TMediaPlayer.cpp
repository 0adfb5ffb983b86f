#include "reading/TMediaPlayer.h"

#include "common/TelloraError.h"
#include "reading/ArticleFetcher.h"

#include <QAbstractItemModel>
#include <QUrl>

namespace {
bool isWebAddress(const QString& name)
{
    const QString scheme = QUrl(name).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
}  // namespace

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
    Close();
    adopt(std::move(engine));
}

void TMediaPlayer::adopt(std::unique_ptr<IMediaEngine> engine)
{
    forgetPosition();
    m_engine = std::move(engine);
    if (!m_engine)
        return;
    m_engine->setRate(m_rate);
    connect(m_engine.get(), &IMediaEngine::ended, this, &TMediaPlayer::Notify, Qt::QueuedConnection);
    connect(m_engine.get(), &IMediaEngine::opened, this, [this] { onEngineOutcome(OpenState::Succeeded, {}); });
    connect(m_engine.get(), &IMediaEngine::openFailed, this,
            [this](const QString& error) { onEngineOutcome(OpenState::Failed, error); });
    // The engine's news comes from the event loop, never inside a hold; should a nested loop
    // bring it there, the medium has changed all the same.
    connect(m_engine.get(), &IMediaEngine::opened, this, &TMediaPlayer::forgetPosition);
    connect(m_engine.get(), &IMediaEngine::ended, this, &TMediaPlayer::forgetPosition);
    connect(m_engine.get(), &IMediaEngine::openFailed, this, &TMediaPlayer::forgetPosition);
    connect(m_engine.get(), &IMediaEngine::playbackFailed, this, &TMediaPlayer::forgetPosition);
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
    return m_engine && m_open == OpenState::Idle && m_engine->mode() != IMediaEngine::Mode::NotOpen;
}

void TMediaPlayer::Open(std::function<void()> then)
{
    IMediaEngine& e = anyEngine();
    cancelOpen();
    e.close();
    // Web addresses are read through the fetcher, which keeps to the site and may already hold
    // the file whole; a player without a playlist fetches for itself, from that address's site.
    std::shared_ptr<ArticleBytes> bytes;
    if (isWebAddress(m_fileName)) {
        if (!m_fetcher || (m_ownFetcher && !m_fetcher->isOfOrigin(m_fileName))) {
            delete m_fetcher;
            const QUrl origin = QUrl(m_fileName).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
            m_fetcher = new ArticleFetcher(origin.toString(), this);
            m_ownFetcher = true;
        }
        bytes = m_fetcher->bytesFor(m_fileName);
    }
    m_then = std::move(then);
    m_open = OpenState::Waiting;
    m_inBeginOpen = true;
    e.beginOpen(m_fileName, bytes);
    m_inBeginOpen = false;
    if (m_open == OpenState::Waiting) {
        Q_EMIT openPending();
        return;
    }
    finishOpen();  // the engine knew at once
}

void TMediaPlayer::onEngineOutcome(OpenState outcome, const QString& error)
{
    if (m_open != OpenState::Waiting)
        return;
    m_open = outcome;
    m_openError = error;
    if (!m_inBeginOpen)
        Q_EMIT openSettled();
}

void TMediaPlayer::finishOpen()
{
    if (m_open != OpenState::Succeeded && m_open != OpenState::Failed)
        return;
    forgetPosition();
    const OpenState outcome = std::exchange(m_open, OpenState::Idle);
    std::function<void()> then = std::exchange(m_then, {});
    if (outcome == OpenState::Failed)
        throw TelloraError(std::exchange(m_openError, {}));
    IMediaEngine& e = *m_engine;
    if (m_display && e.hasVideo()) {
        e.setDisplay(m_display);
        if (m_displayRect.isValid())
            e.setDisplayRect(m_displayRect);
    }
    if (then)
        then();
    Q_EMIT openFinished();
}

void TMediaPlayer::cancelOpen()
{
    forgetPosition();
    if (m_open == OpenState::Idle)
        return;
    m_open = OpenState::Idle;
    m_then = {};
    m_openError.clear();
    if (m_engine)
        m_engine->close();
}

void TMediaPlayer::Play()
{
    IMediaEngine& e = openEngine();
    forgetPosition();
    // Automatic rewind: a medium that has played to its end starts again from the top.
    if (e.position() == e.length())
        e.seek(0);
    e.play();
}

void TMediaPlayer::Stop()
{
    IMediaEngine& e = openEngine();
    forgetPosition();
    e.stop();
}

void TMediaPlayer::Pause()
{
    IMediaEngine& e = openEngine();
    forgetPosition();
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
    IMediaEngine& e = openEngine();
    forgetPosition();
    e.seek(ms);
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
    if (m_engine)
        m_engine->setRate(rate);
    Q_EMIT rateChanged(rate);
}

void TMediaPlayer::Close()
{
    cancelOpen();
    if (m_engine)
        m_engine->close();
}

void TMediaPlayer::prefetchPlaylist(QAbstractItemModel* playlist, const QString& siteOrigin,
                                    std::function<QString(const QString&)> addressOf)
{
    delete m_fetcher;
    m_fetcher = new ArticleFetcher(siteOrigin, this);
    m_ownFetcher = false;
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
