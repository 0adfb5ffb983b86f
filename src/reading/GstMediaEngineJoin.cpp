// The next article played right behind the open one, on the same sink and the same sound stream.
//
// playbin asks what comes next once it has read the open medium to its end (the end is held
// back until the last moment, see holdEnd). Handed the next article then, it plays it behind
// this one as one continuous sound. The open medium keeps its own time and its own end for
// everyone else: the sink's pad tells when the next one reaches it, and from then on this one
// ends when the pipeline's running time reaches the start of that one.
#include "reading/ArticleBytes.h"
#include "reading/ArticleFeed.h"
#include "reading/GstMediaEngine.h"

#include <gst/app/gstappsrc.h>

#include <utility>

bool GstMediaEngine::continueWith(const QString& element, std::shared_ptr<ArticleBytes> bytes, qint64 lengthMs)
{
    // At another speed the next medium would start at the recording's own: the seek that sets
    // the speed belongs to a medium, and the pipeline does not carry it over.
    if (!m_pipeline || !m_state.isOpen() || m_state.activity() == EngineState::Activity::Ended || m_rate != 1.0
        || !bytes || bytes->status() != ArticleBytes::Status::Complete)
        return false;
    return m_handover.want({element, std::move(bytes), lengthMs});
}

void GstMediaEngine::dropContinuation()
{
    apply(EngineState::Action::DropNext, position());
}

bool GstMediaEngine::isContinuingInto(const QString& element) const
{
    return m_handover.state() == Handover::State::Beyond && m_handover.next().element == element
        && !element.isEmpty();
}

void GstMediaEngine::openContinuation()
{
    if (m_handover.state() != Handover::State::Beyond || !m_handover.next().bytes)
        return;
    Handover::MovedOn movedOn = m_handover.moveOn();
    if (m_bytes)
        disconnect(m_bytes.get(), nullptr, this, nullptr);
    m_element = movedOn.next.element;
    m_bytes = std::move(movedOn.next.bytes);
    connect(m_bytes.get(), &ArticleBytes::changed, this, &GstMediaEngine::onBytesChanged);
    m_boundary = GST_CLOCK_TIME_NONE;
    m_failure = MediaFailure();
    m_state.openNext(movedOn.next.length);
    scheduleEndRelease();
}

void GstMediaEngine::onAboutToFinish(GstElement* playbin, gpointer selfPtr)
{
    auto* self = static_cast<GstMediaEngine*>(selfPtr);
    if (self->m_handover.onAskedForNext())
        g_object_set(playbin, "uri", "appsrc://", nullptr);
}

void GstMediaEngine::onSourceSetup(GstElement*, GstElement* source, gpointer selfPtr)
{
    if (!GST_IS_APP_SRC(source))
        return;  // a local file
    auto* self = static_cast<GstMediaEngine*>(selfPtr);
    if (const std::shared_ptr<ArticleFeed> feed = self->m_handover.feedForNewSource())
        ArticleFeed::attach(feed, GST_APP_SRC(source));
}

GstPadProbeReturn GstMediaEngine::onSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer selfPtr)
{
    auto* self = static_cast<GstMediaEngine*>(selfPtr);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_STREAM_START: {
        // Each medium comes as a group of its own; a sink whose output was made again hears the
        // same group start again.
        guint group = 0;
        if (gst_event_parse_group_id(event, &group)) {
            const guint was = self->m_sinkGroup.exchange(group);
            if (was != 0 && was != group)
                self->m_newGroupAtSink = true;
        }
        break;
    }
    case GST_EVENT_SEGMENT:
        if (self->m_newGroupAtSink.exchange(false)) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            const GstClockTime startsAt = gst_segment_to_running_time(segment, GST_FORMAT_TIME, segment->start);
            const quint64 generation = self->m_generation;
            const quint64 epoch = self->m_handover.epoch();
            QMetaObject::invokeMethod(
                self, [self, generation, epoch, startsAt] { self->onNextReachesSink(generation, epoch, startsAt); },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

void GstMediaEngine::onNextReachesSink(quint64 generation, quint64 epoch, GstClockTime startsAt)
{
    // News from before a seek or from another pipeline is about a stream that is gone.
    if (generation != m_generation || !m_state.isOpen() || startsAt == GST_CLOCK_TIME_NONE
        || !m_handover.reachSink(epoch))
        return;
    m_boundary = startsAt;
    watchBoundary();
}

// Wakes up when the next medium starts to be heard: the open one has ended then. The end's timer
// serves this once the next one is at the sink: the open medium's end has been read by then.
void GstMediaEngine::watchBoundary()
{
    if (!m_pipeline || m_handover.state() != Handover::State::AtSink || !m_state.isPlaying())
        return;
    m_endTimer.stop();
    const GstClockTime now = gst_element_get_current_running_time(m_pipeline);
    if (now == GST_CLOCK_TIME_NONE) {
        m_endTimer.start(5);  // not running yet
        return;
    }
    if (now >= m_boundary) {
        reachBoundary();
        return;
    }
    m_endTimer.start(int((m_boundary - now + GST_MSECOND - 1) / GST_MSECOND));
}

void GstMediaEngine::reachBoundary()
{
    m_endTimer.stop();
    const bool wanted = m_handover.passBoundary();
    m_state.notePosition(m_state.length());
    m_state.markEnded();
    if (!wanted) {
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);  // no longer the one that follows
        m_outputRest.start();
    }
    Q_EMIT ended();
}
