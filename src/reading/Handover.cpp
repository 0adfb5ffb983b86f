#include "reading/Handover.h"

#include "reading/ArticleBytes.h"
#include "reading/ArticleFeed.h"

#include <utility>

Handover::State Handover::state() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_state;
}

bool Handover::inPipeline(State state)
{
    return state == State::Handed || state == State::AtSink || state == State::Beyond;
}

Handover::Next Handover::next() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // One that was handed on and then unwanted is still stored, but reads as empty here.
    return m_wanted ? m_next : Next{};
}

void Handover::restart(std::shared_ptr<ArticleFeed> feed)
{
    // What is let go of here goes on this thread, the one that owns the article's bytes.
    Next dropped;
    std::shared_ptr<ArticleFeed> droppedFeed;
    std::shared_ptr<ArticleFeed> droppedNextFeed;
    // Locals are destroyed in reverse order, so the lock is released before the dropped feeds and
    // bytes go. Declared above them, it would still be held while their destructors run. The other
    // methods that drop something keep this order too.
    std::lock_guard<std::mutex> lock(m_lock);
    droppedFeed = std::exchange(m_feed, std::move(feed));
    droppedNextFeed = std::exchange(m_nextFeed, {});
    // An article that is only wanted survives the restart, since the pipeline will ask again. One
    // already handed on went with the old stream and is forgotten.
    if (m_state != State::Wanted || !m_wanted) {
        dropped = std::exchange(m_next, {});
        m_wanted = false;
        m_state = State::None;
    }
    m_sourcePending = false;
    m_drainedAlone = false;
    m_nextDrained = false;
    ++m_epoch;
}

std::shared_ptr<ArticleFeed> Handover::feed() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_feed;
}

bool Handover::want(Next next)
{
    Next dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    // Having asked in vain, the pipeline does not ask again before a restart, so accepting an
    // article now would leave it waiting for nothing. While one is merely wanted, a second call
    // replaces it.
    if (m_drainedAlone || (m_state != State::None && m_state != State::Wanted))
        return false;
    dropped = std::exchange(m_next, std::move(next));
    m_wanted = true;
    m_state = State::Wanted;
    return true;
}

void Handover::unwant()
{
    Next dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    // For an article already handed on only this flag falls; its bytes and feed stay, as the
    // pipeline may be reading them. passBoundary() later reports the flag.
    m_wanted = false;
    if (m_state == State::Wanted) {
        dropped = std::exchange(m_next, {});
        m_state = State::None;
    }
}

bool Handover::reachSink(quint64 epoch)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A stream from before a restart carries an older number, say 4 against 5 now, and must not
    // move the new state on.
    if (epoch != m_epoch || m_state != State::Handed)
        return false;
    m_state = State::AtSink;
    return true;
}

bool Handover::passBoundary()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_state != State::AtSink)
        return false;
    m_state = State::Beyond;
    return m_wanted;
}

Handover::MovedOn Handover::moveOn()
{
    MovedOn movedOn;
    std::shared_ptr<ArticleFeed> droppedFeed;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_state != State::Beyond)
        return movedOn;
    movedOn.next = std::exchange(m_next, {});
    movedOn.feed = std::exchange(m_nextFeed, {});
    movedOn.drained = std::exchange(m_nextDrained, false);
    droppedFeed = std::exchange(m_feed, movedOn.feed);
    m_state = State::None;
    m_wanted = false;
    m_sourcePending = false;
    // The new open medium was read to its end already if the pipeline asked again: it has
    // nothing to give that one.
    m_drainedAlone = movedOn.drained;
    ++m_epoch;
    return movedOn;
}

void Handover::clear()
{
    Next dropped;
    std::shared_ptr<ArticleFeed> droppedFeed;
    std::shared_ptr<ArticleFeed> droppedNextFeed;
    std::lock_guard<std::mutex> lock(m_lock);
    dropped = std::exchange(m_next, {});
    droppedFeed = std::exchange(m_feed, {});
    droppedNextFeed = std::exchange(m_nextFeed, {});
    m_state = State::None;
    m_wanted = false;
    m_sourcePending = false;
    m_drainedAlone = false;
    m_nextDrained = false;
    ++m_epoch;
}

quint64 Handover::epoch() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_epoch;
}

bool Handover::beginSeek()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_state != State::None && m_state != State::Wanted)
        return false;
    // Set under the same lock that onAskedForNext() takes: either the asking came first and the
    // seek is refused, or the seek came first and the asking gets nothing. restart() and clear()
    // leave the flag alone, so each true result needs its endSeek().
    m_seeking = true;
    return true;
}

void Handover::endSeek()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_seeking = false;
}

bool Handover::onAskedForNext()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_seeking)
        return false;  // read before the seek that is being made: it asks again after it
    switch (m_state) {
    case State::None:
        m_drainedAlone = true;  // the open medium ends as usual
        return false;
    case State::Wanted:
        m_state = State::Handed;
        // Makes the next call of feedForNewSource() build the handed article's feed.
        m_sourcePending = true;
        return true;
    case State::Handed:
    case State::AtSink:
    case State::Beyond:
        // The one handed on is read to its end as well: too late to hand on the one after it.
        m_nextDrained = true;
        return false;
    }
    return false;
}

std::shared_ptr<ArticleFeed> Handover::feedForNewSource()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::exchange(m_sourcePending, false) && m_next.bytes) {
        m_nextFeed = std::make_shared<ArticleFeed>(m_next.bytes);
        m_nextFeed->setEndHeld(true);  // until it is the open one and plays (see GstMediaEngine::holdEnd)
        return m_nextFeed;
    }
    return m_feed;
}
