// The entry after the one playing, opened ahead beside it with an engine of its own, and the
// playing engine told to go on into it.
#include "reading/TMediaPlayer.h"

#include "reading/ArticleFetcher.h"

#include <QAbstractItemModel>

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
    attachEngine(std::move(next));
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
    engine->setVolume(m_volume);
    IMediaEngine* ahead = engine.get();
    m_prepared.fileName = following;
    m_prepared.engine = std::move(engine);
    connect(ahead, &IMediaEngine::opened, this, [this, ahead] {
        if (m_prepared.engine.get() != ahead)
            return;
        m_prepared.ready = true;
        continueIntoPrepared();
    });
    connect(ahead, &IMediaEngine::openFailed, this, [this, ahead] {
        if (m_prepared.engine.get() == ahead)
            dropPrepared();
    });
    ahead->beginOpen(following, m_fetcher->bytesFor(following));
}

// The entry opened ahead has opened well: the playing medium may also go on into it without a
// break. The one opened ahead stays for "Suc", "Prec" or a click on it. Only when the reading will
// move on to it: a medium that ends with nothing to take up the next one would be heard going on
// into it.
void TMediaPlayer::continueIntoPrepared()
{
    if (!m_continuation.isEmpty() || !m_prepared.engine || !m_prepared.ready)
        return;
    if (m_rate == 1.0 && m_engine && m_engine->mode() == IMediaEngine::Mode::Playing
        && (!m_movesOnTo || m_movesOnTo(m_prepared.fileName))
        && m_engine->continueWith(m_prepared.fileName, m_fetcher->bytesFor(m_prepared.fileName),
                                  m_prepared.engine->length()))
        m_continuation = m_prepared.fileName;
}

void TMediaPlayer::movesOnChanged()
{
    if (!m_continuation.isEmpty() && m_movesOnTo && !m_movesOnTo(m_continuation)) {
        m_continuation.clear();
        if (m_engine)
            m_engine->dropContinuation();
        return;
    }
    continueIntoPrepared();
}
