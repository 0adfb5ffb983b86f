// What the pipeline says: handed from its streaming threads to the GUI thread, and handled there
// in one place.
#include "common/Log.h"
#include "reading/GstMediaEngine.h"
#include "reading/GstPipelineParts.h"

#include <gst/pbutils/missing-plugins.h>

#include <memory>

GstBusSyncReply GstMediaEngine::onBusMessage(GstBus*, GstMessage* message, gpointer selfPtr)
{
    // Streaming threads: hand what matters to the GUI thread, drop the rest. A message dropped
    // here is ours to let go of; each holds its element, and through it the whole pipeline.
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED:
        break;
    case GST_MESSAGE_ELEMENT:
        if (isMissingPlugin(message))
            break;
        gst_message_unref(message);
        return GST_BUS_DROP;
    case GST_MESSAGE_APPLICATION:
        if (isAheadDrained(message))
            break;
        gst_message_unref(message);
        return GST_BUS_DROP;
    default:
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    auto* self = static_cast<GstMediaEngine*>(selfPtr);
    const quint64 generation = self->m_generation;
    // The bus's reference goes with the call, and is let go whether or not the call is made (the
    // engine may be gone by then).
    std::shared_ptr<GstMessage> held(message, gst_message_unref);
    QMetaObject::invokeMethod(
        self, [self, held, generation] { self->dispatch(held.get(), generation); }, Qt::QueuedConnection);
    return GST_BUS_DROP;
}

void GstMediaEngine::dispatch(GstMessage* msg, quint64 generation)
{
    if (generation != m_generation || !m_pipeline)
        return;  // from a pipeline that is gone
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ASYNC_DONE: {
        if (GST_MESSAGE_SRC(msg) != GST_OBJECT(m_pipeline))
            break;
        const EngineState::Pending was = m_state.seekDone();
        if (m_state.phase() == EngineState::Phase::Prerolling)
            onPrerolled();
        else if (was == EngineState::Pending::PlayOnPreroll && m_state.isPlaying())
            playOrWait();
        break;
    }
    case GST_MESSAGE_APPLICATION:
        onDrained();
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        tryLength();
        break;
    case GST_MESSAGE_ELEMENT: {
        gchar* desc = gst_missing_plugin_message_get_description(msg);
        m_failure.missingPlugin = fromGChar(desc);
        g_free(desc);
        break;
    }
    case GST_MESSAGE_ERROR:
        if (m_state.phase() == EngineState::Phase::Prerolling || m_state.phase() == EngineState::Phase::Measuring) {
            takeError(msg, m_failure);
            failOpen(m_failure);
        } else if (m_state.isOpen()) {
            MediaFailure failure;
            takeError(msg, failure);
            QString why = describeMediaFailure(m_element, failure);
            reportBrokenOff(why);
            // The pipeline is of no more use: the medium ends where it stands.
            if (m_state.activity() != EngineState::Activity::Ended) {
                m_state.notePosition(position());
                markEnded();
                Q_EMIT ended();
            }
        }
        break;
    case GST_MESSAGE_EOS:
        if (m_state.isOpen() && m_state.activity() != EngineState::Activity::Ended) {
            markEnded();
            Q_EMIT ended();
        }
        break;
    default:
        break;
    }
}

void GstMediaEngine::markEnded()
{
    m_state.markEnded();
    stopWaiting();
    m_endTimer.stop();
    // Stopped at the end: a later seek must not start the sound again by itself.
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_outputRest.start();
}

void GstMediaEngine::reportBrokenOff(const QString& sentence)
{
    if (!m_state.breakOff())
        return;  // one failure, one report: what follows it is the same failure
    const QString prefix = QStringLiteral("Cannot open %1: ").arg(m_element);
    QString why = sentence;
    if (why.startsWith(prefix))
        why.remove(0, prefix.size());
    qCWarning(lcMedia).noquote() << QStringLiteral("Playback of %1 broke off: %2").arg(m_element, why);
    Q_EMIT playbackFailed(why);
}
