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

// The queue ahead of the sink holds the decoded sound; what enters it tells how far the sound
// decoded from the bytes in hold reaches, in the medium's own time, whatever stands at the head of
// the file (a tag with a picture can be larger than the sound itself) and however the bitrate
// varies. Its times start again after every flush.
void GstMediaEngine::watchDecoded(GstElement* ahead)
{
    m_ahead = ahead;
    m_decodedToMs = -1;
    gst_segment_init(&m_decodedSegment, GST_FORMAT_TIME);
    if (GstPad* pad = gst_element_get_static_pad(ahead, "sink")) {
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM
                                               | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &GstMediaEngine::onDecoded, this, nullptr);
        gst_object_unref(pad);
    }
}

// The queue's upstream thread.
GstPadProbeReturn GstMediaEngine::onDecoded(GstPad*, GstPadProbeInfo* info, gpointer selfPtr)
{
    auto* self = static_cast<GstMediaEngine*>(selfPtr);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        GstClockTime end = GST_BUFFER_PTS(buffer);
        if (GST_BUFFER_DURATION_IS_VALID(buffer))
            end += GST_BUFFER_DURATION(buffer);
        const GstClockTime at = gst_segment_to_stream_time(&self->m_decodedSegment, GST_FORMAT_TIME, end);
        if (at != GST_CLOCK_TIME_NONE)
            self->m_decodedToMs = qint64(at / GST_MSECOND);
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_STOP:
        self->m_decodedToMs = -1;
        break;
    case GST_EVENT_SEGMENT: {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        if (segment && segment->format == GST_FORMAT_TIME)
            gst_segment_copy_into(segment, &self->m_decodedSegment);
        break;
    }
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

// Whether enough sound is in to play on: decoded PlayFromMs beyond where the article stands, or
// as much as the queue ahead of the sink takes. A pipeline without that queue tells nothing of
// its sound ahead; the share of the bytes in then stands in for it.
bool GstMediaEngine::enoughAhead()
{
    if (!m_ahead) {
        const qint64 total = m_bytes ? m_bytes->total() : -1;
        return total > 0 && qint64(double(m_state.length()) * double(m_bytes->size()) / double(total)) - position() >= PlayFromMs;
    }
    const qint64 decodedTo = m_decodedToMs;
    if (decodedTo >= 0 && decodedTo - position() >= PlayFromMs)
        return true;
    guint64 level = 0, most = 0;
    g_object_get(m_ahead, "current-level-time", &level, "max-size-time", &most, nullptr);
    return most > 0 && level + 100 * GST_MSECOND >= most;
}

// Playing from here, or waiting first while the sound ahead is short and more is still to come.
void GstMediaEngine::playOrWait()
{
    if (bytesArriving() && !enoughAhead()) {
        waitForBytes();
        return;
    }
    stopWaiting();
    m_state.startedPlaying();
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    watchBoundary();
    scheduleEndRelease();
}

void GstMediaEngine::onDrained()
{
    // Not playing, or at the real end of what there is; or the queue was emptied by a flushing
    // seek, which fills it again from where it went.
    if (m_state.activity() != EngineState::Activity::Playing || m_state.isSeeking() || !bytesArriving())
        return;
    m_state.notePosition(position());
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    waitForBytes();
}

void GstMediaEngine::waitForBytes()
{
    m_state.startWaiting();
    m_endTimer.stop();
    m_waitLook.start(kWaitLookMs);
}

// Goes on once enough sound is decoded ahead (see enoughAhead), or once the bytes stop coming (the
// whole file, or a fetch that broke off: then what there is plays to its end). Looked at on a
// timer, not only as bytes come: a seek while waiting moves where the article stands, and the
// decoder takes a moment to reach what came.
void GstMediaEngine::lookWhileWaiting()
{
    if (m_state.activity() != EngineState::Activity::WaitingForBytes) {
        m_waitLook.stop();
        return;
    }
    if (bytesArriving() && !enoughAhead())
        return;
    stopWaiting();
    // As Play does it: an output that never played since it was made is made again first.
    play();
}

void GstMediaEngine::stopWaiting()
{
    m_state.stopWaiting();
    m_waitLook.stop();
}
