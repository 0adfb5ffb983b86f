// An article played while its bytes still arrive, from a site slower than its sound: when the
// sound decoded ahead runs out, the pipeline halts until enough has come again, instead of
// playing on into nothing. Played on, its clock would keep running over the gap, and the sound
// that came late would count as late and be dropped: whole stretches of the article, unheard.
#include "reading/ArticleBytes.h"
#include "reading/GstMediaEngine.h"

namespace {
constexpr char kDrained[] = "tellora-ahead-drained";
constexpr int kWaitLookMs = 50;
}  // namespace

// The queue's thread, whenever it finds the queue empty: said on the bus, which hands it to the
// GUI thread with the rest of the pipeline's news.
void GstMediaEngine::onAheadDrained(GstElement* queue, gpointer)
{
    gst_element_post_message(queue, gst_message_new_application(GST_OBJECT(queue), gst_structure_new_empty(kDrained)));
}

bool GstMediaEngine::isAheadDrained(GstMessage* message)
{
    const GstStructure* s = gst_message_get_structure(message);
    return GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION && s && gst_structure_has_name(s, kDrained);
}

bool GstMediaEngine::bytesArriving() const
{
    return m_bytes && m_bytes->status() == ArticleBytes::Status::Arriving;
}

// How much sound the bytes already in hold beyond where the article stands, told from their share
// of the file: what is decoded ahead sits in several queues of the pipeline, none of which says
// it all. An article still arriving always has its size told (it is opened only then).
qint64 GstMediaEngine::bytesAheadMs()
{
    const qint64 total = m_bytes ? m_bytes->total() : -1;
    if (total <= 0)
        return 0;
    const qint64 in = qint64(double(m_length) * double(m_bytes->size()) / double(total));
    return in - position();
}

// Playing from here, or waiting first while the sound ahead is short and more is still to come.
void GstMediaEngine::playOrWait()
{
    if (bytesArriving() && bytesAheadMs() < kPlayFromMs) {
        waitForBytes();
        return;
    }
    stopWaiting();
    m_played = true;
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    watchBoundary();
    scheduleEndRelease();
}

void GstMediaEngine::onDrained()
{
    if (m_phase != Phase::Open || m_mode != Mode::Playing || m_ended || m_playOnPreroll || m_waitingForBytes
        || !bytesArriving())
        return;  // not playing, or at the real end of what there is
    m_lastPosition = position();
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    waitForBytes();
}

void GstMediaEngine::waitForBytes()
{
    m_waitingForBytes = true;
    m_boundaryTimer.stop();
    m_endHold.stop();
    m_waitLook.start(kWaitLookMs);
}

// Goes on once the bytes reach kPlayFromMs beyond where the article stands, or once they stop
// coming (the whole file, or a fetch that broke off: then what there is plays to its end). Looked
// at on a timer, not only as bytes come: a seek while waiting moves where the article stands.
void GstMediaEngine::lookWhileWaiting()
{
    if (!m_waitingForBytes)
        return;
    if (m_phase != Phase::Open || m_mode != Mode::Playing || m_ended) {
        stopWaiting();
        return;
    }
    if (bytesArriving() && bytesAheadMs() < kPlayFromMs)
        return;
    stopWaiting();
    // As Play does it: an output that never played since it was made is made again first.
    play();
}

void GstMediaEngine::stopWaiting()
{
    m_waitingForBytes = false;
    m_waitLook.stop();
}
