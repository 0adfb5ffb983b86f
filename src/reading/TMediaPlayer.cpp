// The media player: its engine, Open and its continuation, the place an Open starts at, Close.
#include "reading/TMediaPlayer.h"

#include "common/TelloraError.h"
#include "common/WebAddress.h"
#include "reading/ArticleFetcher.h"
#include "reading/SentenceFinder.h"

#include <QUrl>

#include <utility>

TMediaPlayer::TMediaPlayer(QWidget* parent) : QWidget(parent), m_sentences(new SentenceFinder(this))
{
    setVisible(false);
    m_prepareSoon.setSingleShot(true);
    connect(&m_prepareSoon, &QTimer::timeout, this, &TMediaPlayer::prepareFollowing);
}

TMediaPlayer::~TMediaPlayer()
{
    if (m_engine)
        m_engine->close();
    dropPrepared();
}

void TMediaPlayer::setEngine(std::unique_ptr<IMediaEngine> engine)
{
    Close();
    attachEngine(std::move(engine));
}

void TMediaPlayer::attachEngine(std::unique_ptr<IMediaEngine> engine)
{
    forgetPosition();
    m_engine = std::move(engine);
    if (!m_engine)
        return;
    m_engine->setRate(m_rate);
    m_engine->setVolume(m_volume);
    // The engine tells of the end from the event loop, never inside a call of ours: passed on at
    // once, the next article follows without waiting for another turn of the loop.
    connect(m_engine.get(), &IMediaEngine::ended, this, &TMediaPlayer::Notify);
    // The next medium may already sound behind the one that ended: the Open that moves on to it
    // takes it over within the handlers that Notify runs. If none does, it is halted.
    connect(m_engine.get(), &IMediaEngine::ended, this, [this, engine = m_engine.get()] {
        if (!m_continuation.isEmpty() && engine->isContinuingInto(m_continuation))
            QTimer::singleShot(0, this, [this, engine] {
                if (m_engine.get() == engine && engine->isContinuingInto(m_continuation)) {
                    m_continuation.clear();
                    engine->dropContinuation();
                }
            });
    });
    connect(m_engine.get(), &IMediaEngine::opened, this, [this] { onEngineOutcome(OpenState::Succeeded, {}); });
    connect(m_engine.get(), &IMediaEngine::openFailed, this,
            [this](const QString& error) { onEngineOutcome(OpenState::Failed, error); });
    // The engine's news comes from the event loop, never inside a hold; should a nested loop
    // bring it there, the medium has changed all the same.
    connect(m_engine.get(), &IMediaEngine::opened, this, &TMediaPlayer::forgetPosition);
    connect(m_engine.get(), &IMediaEngine::ended, this, &TMediaPlayer::forgetPosition);
    connect(m_engine.get(), &IMediaEngine::openFailed, this, &TMediaPlayer::forgetPosition);
    connect(m_engine.get(), &IMediaEngine::playbackFailed, this, &TMediaPlayer::forgetPosition);
    connect(m_engine.get(), &IMediaEngine::lost, this, [this](const QString& message) {
        forgetPosition();
        m_continuation.clear();  // it went with the medium
        // Lost within a call of the transport (a seek that had to open it again, and could not
        // at once): that call raises it, and the caller goes no further with a medium that is
        // gone. Said again as "No MCI device open" by the caller's next step, it would be one
        // failure told twice.
        if (m_transportCalls > 0) {
            m_lostInCall = message;
            return;
        }
        Q_EMIT failed(message);
    });
}

IMediaEngine& TMediaPlayer::anyEngine()
{
    if (!m_engine)
        attachEngine(makeDefaultMediaEngine());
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
    if (m_startAt && m_startAt->address != m_fileName)
        m_startAt.reset();
    updateTurns();
    if (!m_continuation.isEmpty() && e.isContinuingInto(m_fileName)) {
        // It already plays, right behind the one that ended.
        m_continuation.clear();
        e.openContinuation();
        dropPrepared();
        m_then = std::move(then);
        m_open = OpenState::Succeeded;
        m_openFoundPlaying = true;
        try {
            finishOpen();
        } catch (...) {
            m_openFoundPlaying = false;
            throw;
        }
        m_openFoundPlaying = false;
        return;
    }
    if (openPrepared(then))
        return;
    // Another medium comes first: what follows it is decided once it plays. Closed first, the
    // one playing lets go of whatever it was to go on into along with it.
    e.close();
    dropPrepared();
    // A player without a playlist fetches only for the medium it has open: the one it let go of
    // takes its fetch along, and with it the fetch's connection to the site.
    if (m_ownFetcher)
        m_fetcher->dropAll();
    // Web addresses are read through the fetcher, which keeps to the site and may already hold
    // the file whole; a player without a playlist fetches for itself, from that address's site.
    std::shared_ptr<ArticleBytes> bytes;
    if (isHttpAddress(QUrl(m_fileName))) {
        if (!m_fetcher || (m_ownFetcher && !m_fetcher->isOfOrigin(m_fileName))) {
            delete m_fetcher;
            const QUrl origin = QUrl(m_fileName).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
            m_fetcher = new ArticleFetcher(origin.toString(), this);
            m_ownFetcher = true;
            m_sentences->listenTo(m_fetcher);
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
    if (m_startAt && m_startAt->address == m_fileName) {
        const qint64 ms = std::exchange(m_startAt, std::nullopt)->ms;
        if (ms > 0 && ms < e.length())
            e.seek(ms);
    }
    if (m_display && e.hasVideo()) {
        e.setDisplay(m_display);
        if (m_displayRect.isValid())
            e.setDisplayRect(m_displayRect);
    }
    if (then)
        then();
    // A moment later, so that opening the next one does not compete with this one's start; at
    // once when this one was already playing (it went on from the one before), since its end
    // comes soon for a short article and the one after it should be ready by then.
    m_prepareSoon.start(m_openFoundPlaying ? 0 : 200);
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
    if (m_ownFetcher)
        m_fetcher->dropAll();
}

void TMediaPlayer::startNextOpenAt(const QString& address, qint64 ms)
{
    m_startAt = StartAt{address, ms};
}

qint64 TMediaPlayer::placeToStartAt(const QString& address) const
{
    return m_startAt && m_startAt->address == address ? m_startAt->ms : 0;
}

void TMediaPlayer::Close()
{
    m_startAt.reset();
    // Closed first, the engine lets go of the next article along with its own, rather than
    // going on alone without it.
    if (m_engine)
        m_engine->close();
    dropPrepared();
    cancelOpen();
    if (m_ownFetcher)
        m_fetcher->dropAll();
}
