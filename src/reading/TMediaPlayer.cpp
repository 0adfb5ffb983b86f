#include "reading/TMediaPlayer.h"

#include "common/TelloraError.h"
#include "reading/ArticleFetcher.h"

#include <QAbstractItemModel>
#include <QUrl>

#include <algorithm>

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
    adopt(std::move(engine));
}

void TMediaPlayer::adopt(std::unique_ptr<IMediaEngine> engine)
{
    forgetPosition();
    m_engine = std::move(engine);
    if (!m_engine)
        return;
    m_engine->setRate(m_rate);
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
    if (m_startAt && m_startAt->address != m_fileName)
        m_startAt.reset();
    updateTurns();
    if (!m_continuation.isEmpty() && e.isContinuingInto(m_fileName)) {
        // It already plays, right behind the one that ended.
        m_continuation.clear();
        e.adoptContinuation();
        dropPrepared();
        m_then = std::move(then);
        m_open = OpenState::Succeeded;
        m_adopting = true;
        try {
            finishOpen();
        } catch (...) {
            m_adopting = false;
            throw;
        }
        m_adopting = false;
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

// The medium opened ahead takes the place of the one open now, which is let go of once this
// handler is over, after the new one has started: closing a pipeline and its sound stream takes a
// few milliseconds, which would otherwise fall between the two articles.
bool TMediaPlayer::openPrepared(std::function<void()>& then)
{
    if (!m_prepared.engine || m_prepared.fileName != m_fileName)
        return false;
    std::unique_ptr<IMediaEngine> next = std::move(m_prepared.engine);
    const bool ready = m_prepared.ready;
    m_prepared = {};
    m_continuation.clear();  // it went with the engine that is let go of
    disconnect(next.get(), nullptr, this, nullptr);
    retire(std::move(m_engine));
    adopt(std::move(next));
    m_then = std::move(then);
    m_open = ready ? OpenState::Succeeded : OpenState::Waiting;
    if (ready)
        finishOpen();
    else
        Q_EMIT openPending();  // still prerolling: its opened() or openFailed() settles this Open
    return true;
}

void TMediaPlayer::retire(std::unique_ptr<IMediaEngine> engine)
{
    if (!engine)
        return;
    disconnect(engine.get(), nullptr, this, nullptr);
    engine->stop();
    // A child until it goes, so a player destroyed first still takes it along.
    engine->setParent(this);
    engine.release()->deleteLater();
}

void TMediaPlayer::dropPrepared()
{
    m_prepareSoon.stop();
    if (!m_continuation.isEmpty()) {
        m_continuation.clear();
        if (m_engine)
            m_engine->dropContinuation();
    }
    m_prepared.fileName.clear();
    m_prepared.ready = false;
    if (std::unique_ptr<IMediaEngine> engine = std::move(m_prepared.engine)) {
        engine->close();
        retire(std::move(engine));  // later: it may be the sender of the signal being handled
    }
}

QString TMediaPlayer::followingEntry() const
{
    if (!m_playlist)
        return QString();
    const int rows = m_playlist->rowCount();
    for (int row = 0; row + 1 < rows; ++row) {
        if (m_addressOf(m_playlist->index(row, 0).data().toString()) == m_fileName)
            return m_addressOf(m_playlist->index(row + 1, 0).data().toString());
    }
    return QString();
}

// What to have open ahead: while a medium plays or is paused, the entry after it; while nothing
// is open or it stands at its end, and no Open is under way, the one the reading would open
// first (see setOpensFirst).
QString TMediaPlayer::entryAhead() const
{
    switch (m_engine ? m_engine->mode() : IMediaEngine::Mode::NotOpen) {
    case IMediaEngine::Mode::Playing:
    case IMediaEngine::Mode::Paused:
        return followingEntry();
    case IMediaEngine::Mode::NotOpen:
    case IMediaEngine::Mode::Stopped:
        break;
    }
    return m_open == OpenState::Idle && m_opensFirst ? m_opensFirst() : QString();
}

// The playlist changed: what was opened ahead stays if it still comes next, and what now comes
// next is opened ahead if its copy is whole.
void TMediaPlayer::reconsiderFollowing()
{
    updateTurns();
    const QString ahead = entryAhead();
    if ((!m_prepared.fileName.isEmpty() || !m_continuation.isEmpty())
        && (ahead != m_prepared.fileName || (!m_continuation.isEmpty() && ahead != m_continuation)))
        dropPrepared();
    if (!ahead.isEmpty() && !m_prepared.engine)
        prepareFollowing();
}

void TMediaPlayer::prepareFollowing()
{
    // Not while paused or while an Open is under way: what comes next is decided as it plays.
    if (!m_playlist || !m_fetcher || m_ownFetcher || (m_engine && m_engine->mode() == IMediaEngine::Mode::Paused)
        || m_open != OpenState::Idle)
        return;
    const QString following = entryAhead();
    if (following == m_prepared.fileName && m_prepared.engine)
        return;
    dropPrepared();
    // Only a whole copy: one still arriving, or one that failed, is opened the usual way in its
    // turn, with its error shown then.
    if (following.isEmpty() || m_fetcher->state(following) != ArticleFetcher::State::Complete)
        return;
    std::unique_ptr<IMediaEngine> engine = anyEngine().makeSibling();
    if (!engine)
        return;
    engine->setRate(m_rate);
    IMediaEngine* ahead = engine.get();
    m_prepared.fileName = following;
    m_prepared.engine = std::move(engine);
    connect(ahead, &IMediaEngine::opened, this, [this, ahead] {
        if (m_prepared.engine.get() != ahead)
            return;
        m_prepared.ready = true;
        // It opened well: the playing medium may also go on into it without a break. The one
        // opened ahead stays for "Suc", "Prec" or a click on it.
        // Only when the reading will move on to it: a medium that ends with nothing to take
        // up the next one would be heard going on into it.
        if (m_rate == 1.0 && m_engine && m_engine->mode() == IMediaEngine::Mode::Playing
            && (!m_movesOnTo || m_movesOnTo(m_prepared.fileName))
            && m_engine->continueWith(m_prepared.fileName, m_fetcher->bytesFor(m_prepared.fileName), ahead->length()))
            m_continuation = m_prepared.fileName;
    });
    connect(ahead, &IMediaEngine::openFailed, this, [this, ahead] {
        if (m_prepared.engine.get() == ahead)
            dropPrepared();
    });
    ahead->beginOpen(following, m_fetcher->bytesFor(following));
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
    m_prepareSoon.start(m_adopting ? 0 : 200);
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

void TMediaPlayer::setCopyBudget(qint64 bytes)
{
    m_copyBudget = bytes;
    if (m_fetcher && !m_ownFetcher)
        m_fetcher->setBudget(bytes);
}

// The article read now (or the one the reading would open first) and those after it, whose turns
// are to come; then those before it, already read, the nearest first (for "Prec").
void TMediaPlayer::updateTurns()
{
    if (!m_playlist || !m_fetcher || m_ownFetcher)
        return;
    QStringList rows;
    for (int row = 0; row < m_playlist->rowCount(); ++row)
        rows << m_addressOf(m_playlist->index(row, 0).data().toString());
    qsizetype now = rows.indexOf(m_fileName);
    if (now < 0 && m_opensFirst)
        now = rows.indexOf(m_opensFirst());
    now = std::max<qsizetype>(now, 0);
    QStringList turns = rows.mid(now);
    const qsizetype coming = turns.size();
    for (qsizetype row = now - 1; row >= 0; --row)
        turns << rows.at(row);
    m_fetcher->setTurns(turns, coming);
}

void TMediaPlayer::prefetchPlaylist(QAbstractItemModel* playlist, const QString& siteOrigin,
                                    std::function<QString(const QString&)> addressOf)
{
    dropPrepared();
    delete m_fetcher;
    m_fetcher = new ArticleFetcher(siteOrigin, this);
    m_ownFetcher = false;
    if (m_copyBudget)
        m_fetcher->setBudget(*m_copyBudget);
    m_playlist = playlist;
    m_addressOf = addressOf;
    // A change of the playlist may change which entry comes next.
    connect(playlist, &QAbstractItemModel::rowsInserted, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    connect(playlist, &QAbstractItemModel::rowsRemoved, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    connect(playlist, &QAbstractItemModel::modelReset, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    connect(playlist, &QAbstractItemModel::dataChanged, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    // The entry after the one playing may become whole while it plays.
    connect(m_fetcher, &ArticleFetcher::settled, this, [this](const QString&, ArticleFetcher::State state) {
        if (state == ArticleFetcher::State::Complete)
            prepareFollowing();
    });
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
