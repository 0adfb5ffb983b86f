// The sound output let go of while nothing plays and made again for Play; the open medium's end
// held back until the pipeline should ask for the next one.
#include "reading/ArticleFeed.h"
#include "reading/GstMediaEngine.h"
#include "reading/GstPipelineParts.h"

// A sound server's stream counts its time from when it was made, not from when it first plays:
// a pipeline that waited paused since its preroll (opened ahead, or one whose length came late)
// would be heard that much later, after as much silence. Heard through a null sink: an article
// opened 1.4 s ahead began 1.4 s after its Play. A new stream, and the first samples prerolled
// again from memory, cost a few milliseconds. Playing starts once the new output holds the first
// samples: started before, the sink would count them late and drop them, and the article's first
// syllable too. A stream that takes no seek plays on from where it stands.
void GstMediaEngine::renewOutput()
{
    if (GstElement* sink = soundSink()) {
        gst_element_set_state(sink, GST_STATE_READY);
        gst_object_unref(sink);
        m_state.setOutputReleased(true);
    }
    if (!flushTo(m_state.lastPosition())) {
        playOrWait();
        return;
    }
    m_state.awaitPreroll();
    scheduleEndRelease();
}

GstElement* GstMediaEngine::soundSink() const
{
    GstElement* sink = nullptr;
    if (m_pipeline)
        g_object_get(m_pipeline, "audio-sink", &sink, nullptr);
    if (sink && !feedsASoundDevice(sink)) {
        gst_object_unref(sink);
        return nullptr;
    }
    return sink;
}

// A halted pipeline lets its sound stream go, so that the sound server and the desktop see
// nothing open while nothing plays (a paused article, the last one at its end, one opened ahead).
// The sink is kept out of the pipeline's state changes meanwhile; the next Play or seek makes a
// new stream and prerolls it again from where the medium stands (restoreOutput), or, when the
// pipeline has taken in the next medium already, opens this one again there (takeBack).
void GstMediaEngine::releaseOutput()
{
    if (!m_pipeline || !m_state.isHalted() || m_state.isOutputReleased())
        return;
    // The next medium sounds on behind the one that ended, until the player takes it up.
    if (m_handover.state() == Handover::State::Beyond && m_handover.next().bytes)
        return;
    if (m_state.isSeeking()) {
        m_outputRest.start();  // once the seek has prerolled
        return;
    }
    GstElement* sink = soundSink();
    if (!sink)
        return;
    gst_element_set_locked_state(sink, TRUE);
    gst_element_set_state(sink, GST_STATE_READY);
    gst_object_unref(sink);
    m_state.setOutputReleased(true);
}

void GstMediaEngine::restoreOutput()
{
    if (!m_state.isOutputReleased())
        return;
    m_state.setOutputReleased(false);
    if (GstElement* sink = soundSink()) {
        gst_element_set_locked_state(sink, FALSE);
        gst_element_sync_state_with_parent(sink);
        gst_object_unref(sink);
    }
}

// The end of a medium read from memory is held back while it plays, so that the pipeline asks
// what comes next only in the last moment before that end is heard: a short article would
// otherwise be read to its end within moments of its Open, and every seek, pause or change of
// speed after that would meet the next one in the pipeline. Held again on every seek.
void GstMediaEngine::holdEnd()
{
    if (const std::shared_ptr<ArticleFeed> feed = m_handover.feed())
        feed->setEndHeld(true);
}

void GstMediaEngine::onEndTimer()
{
    if (!m_state.isOpen())
        releaseEnd();  // a moment into the preroll
    else if (m_handover.state() == Handover::State::AtSink)
        watchBoundary();
    else
        checkEnd();
}

void GstMediaEngine::scheduleEndRelease()
{
    if (m_handover.inPipeline())
        return;  // its end has been read: the pipeline asked for the next one, and holds it
    m_endTimer.stop();
    m_endCheckAt = -1;
    checkEnd();
}

// Looks at where the playing medium is, not at the clock: a pipeline that starts playing a while
// after Play (a new sound stream, a preroll) is that much further from its end. A pipeline that
// stands still while it should play has run out of what it was given (its length was told a
// little long, say): its end goes at once.
void GstMediaEngine::checkEnd()
{
    // Waiting for bytes: the end is not in yet, and looked at again once it plays. With the next
    // one in the pipeline, it has been read.
    if (m_state.activity() != EngineState::Activity::Playing || m_handover.inPipeline())
        return;
    const bool moving = !m_state.isSeeking();
    const qint64 at = position();
    const qint64 leftMs = qint64(double(m_state.length() - at) / m_rate) - EndMarginMs;
    if (leftMs <= 0 || (moving && at == m_endCheckAt)) {
        releaseEnd();
        return;
    }
    m_endCheckAt = moving ? at : -1;
    m_endTimer.start(int(qBound(qint64(50), leftMs, qint64(1000))));
}

void GstMediaEngine::releaseEnd()
{
    m_endTimer.stop();
    if (const std::shared_ptr<ArticleFeed> feed = m_handover.feed())
        feed->setEndHeld(false);
}
