#pragma once
#include <QString>

#include <gst/gst.h>
#include <memory>
#include <mutex>

class ArticleBytes;
class ArticleFeed;

// Where the next article stands on its way into a playing pipeline, so that it plays right
// behind the open one without a break. One state, shared by the GUI thread (the transport, the
// player) and the streaming threads (the pipeline asking what comes next, making its source,
// the sink's pad):
//
//   None ──want──▶ Wanted ──pipeline asks──▶ Handed ──its stream reaches the sink──▶ AtSink
//                                                                                      │
//                                      the open medium's last sample is heard ─────────┘
//                                                                                      ▼
//                                                                                   Beyond
//
// Once the next article is Handed, the pipeline's own position and every flushing seek belong
// to it, not to the open medium: whoever would move the pipeline then (a seek, a new speed, an
// output made again) takes the open medium back alone first (see GstMediaEngine::takeBack).
// Beyond, the open medium has ended and the pipeline plays (or holds) the next one, until
// moveOn() makes that one the open medium (back to None).
class Handover {
public:
    enum class State { None, Wanted, Handed, AtSink, Beyond };

    struct Next {
        QString element;
        std::shared_ptr<ArticleBytes> bytes;
        qint64 length = 0;
    };

    State state() const;
    // Whether the pipeline already holds the next medium (Handed, AtSink, Beyond): no flushing
    // seek may touch it now, and the open medium's end has been read.
    static bool inPipeline(State state);
    bool inPipeline() const { return inPipeline(state()); }
    // The article wanted behind the open one, in any state but None.
    Next next() const;

    // --- GUI thread ---
    // The pipeline starts afresh (a new pipeline, or a flushing seek while nothing was handed):
    // it will ask again what comes next. `feed` is what its own source reads.
    void restart(std::shared_ptr<ArticleFeed> feed);
    // The open medium's own feed, also for a source made again.
    std::shared_ptr<ArticleFeed> feed() const;
    // None or Wanted → Wanted. False when the pipeline already asked with nothing to give (it
    // has read the open medium to its end alone) or already holds another.
    bool want(Next next);
    // No next one after all. Wanted → None; a Handed or AtSink one stays in the pipeline, no
    // longer wanted (the caller takes the open one back, or halts it at the boundary).
    void unwant();
    // Handed → AtSink, for a stream that reached the sink since the last restart.
    bool reachSink(quint64 epoch);
    // AtSink → Beyond. Whether the next one is still wanted (else it is to be halted).
    bool passBoundary();
    // Beyond → None: the pipeline has moved on to the next medium, which becomes the open one.
    // Its feed, and whether the pipeline already read it to its end too (too late to hand it a
    // next one in turn).
    struct MovedOn {
        Next next;
        std::shared_ptr<ArticleFeed> feed;
        bool drained = false;
    };
    MovedOn moveOn();
    void clear();  // everything let go of (the pipeline is gone)
    // Around a flushing seek: false, and nothing starts, when the pipeline already holds the
    // next one. Until endSeek() the pipeline is handed nothing: a seek that raced with its asking
    // would move in the next one. The pipeline asks again once it reads the end after the seek.
    bool beginSeek();
    void endSeek();
    quint64 epoch() const;

    // --- streaming threads ---
    // The pipeline has read its medium to its end and asks what comes next: true when the next
    // one is handed to it now.
    bool onAskedForNext();
    // The pipeline makes a source: the feed it reads (the next one's, once handed).
    std::shared_ptr<ArticleFeed> feedForNewSource();

private:
    mutable std::mutex m_lock;
    State m_state = State::None;
    Next m_next;
    std::shared_ptr<ArticleFeed> m_feed;      // the open medium's
    std::shared_ptr<ArticleFeed> m_nextFeed;  // the handed one's, once its source is made
    bool m_wanted = false;          // still wanted, once Handed
    bool m_seeking = false;         // a flushing seek is being made
    bool m_sourcePending = false;   // the next source the pipeline makes is the handed one's
    bool m_drainedAlone = false;    // asked with nothing to give
    bool m_nextDrained = false;     // asked again once Handed: the next one is read to its end too
    quint64 m_epoch = 0;            // counts restarts: a stream's news from before one is stale
};
