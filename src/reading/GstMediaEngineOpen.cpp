// The Open's phases: waiting for the article's bytes, the preroll, the length; and the open
// medium opened again where it stood.
#include "common/AudioOutput.h"
#include "common/WebAddress.h"
#include "reading/ArticleBytes.h"
#include "reading/ArticleFeed.h"
#include "reading/GstMediaEngine.h"
#include "reading/GstPipelineParts.h"

#include <optional>
#include <utility>

namespace {
constexpr int kPrerollHoldMs = 100;  // the end held while it prerolls (see buildPipeline)
constexpr int kLengthWaitMs = 1500;  // an MP3's length can come a moment after preroll
}  // namespace

void GstMediaEngine::beginOpen(const QString& element, std::shared_ptr<ArticleBytes> bytes)
{
    releasePipeline();
    m_element = element;
    m_failure = MediaFailure();
    if (bytes) {
        m_uri = QStringLiteral("appsrc://");
        m_bytes = std::move(bytes);
        connect(m_bytes.get(), &ArticleBytes::changed, this, &GstMediaEngine::onBytesChanged);
    } else if (hasScheme(element)) {
        // Every read from the web goes through the site's fetcher, which keeps to its origin.
        Q_EMIT openFailed(QStringLiteral("Cannot open %1: %2").arg(element,
            isHttpAddress(QUrl(element))
                ? QStringLiteral("not an address of the news site")
                : QStringLiteral("only http and https addresses and local files can be played")));
        return;
    } else {
        QString why;
        m_uri = localFileUri(element, &why);
        if (m_uri.isEmpty()) {
            Q_EMIT openFailed(element.trimmed().isEmpty() ? QStringLiteral("Cannot open: no file name given")
                                                          : QStringLiteral("Cannot open %1: %2").arg(element, why));
            return;
        }
    }
    m_state.beginOpen();
    m_lengthWait = false;
    m_openTimer.start(qMax(0, m_openTimeoutMs));
    if (m_bytes)
        onBytesChanged();  // what the fetch has already learnt
    else
        buildPipeline();
}

void GstMediaEngine::onBytesChanged()
{
    if (!m_bytes)
        return;
    const bool failed = m_bytes->status() == ArticleBytes::Status::Failed;
    switch (m_state.phase()) {
    case EngineState::Phase::AwaitingBytes:
        // A fetch that failed after some of the file came still plays what came (a server that
        // never says the file's length ends that way too).
        if (failed && m_bytes->size() == 0)
            failOpen(fetchFailure(*m_bytes));
        else if (m_bytes->readyToRead())
            buildPipeline();
        return;
    case EngineState::Phase::Prerolling:
    case EngineState::Phase::Measuring:
        if (failed && m_bytes->size() == 0) {
            failOpen(fetchFailure(*m_bytes));
            return;
        }
        break;
    case EngineState::Phase::Open:
        if (failed)
            reportBrokenOff(describeMediaFailure(m_element, fetchFailure(*m_bytes)));
        if (m_state.activity() == EngineState::Activity::WaitingForBytes && !bytesArriving())
            lookWhileWaiting();  // the rest plays, as far as it came
        break;
    case EngineState::Phase::Closed:
        return;
    }
    if (const std::shared_ptr<ArticleFeed> feed = m_handover.feed())
        feed->pump();
}

void GstMediaEngine::buildPipeline()
{
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline) {
        MediaFailure missing;
        missing.fetchReason = QStringLiteral("the GStreamer playbin element is not installed");
        failOpen(missing);
        return;
    }
    gst_object_ref_sink(m_pipeline);
    ++m_generation;
    m_state.startPrerolling();

    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &GstMediaEngine::onBusMessage, this, nullptr);
    gst_object_unref(bus);

    if (m_bytes) {
        auto feed = std::make_shared<ArticleFeed>(m_bytes);
        // Until it plays (see holdEnd), or a moment into the preroll: a file too short or too
        // broken to tell what it is without its end would otherwise never open.
        feed->setEndHeld(true);
        m_handover.restart(std::move(feed));
        m_endTimer.start(kPrerollHoldMs);
    }
    g_signal_connect(m_pipeline, "source-setup", G_CALLBACK(&GstMediaEngine::onSourceSetup), this);
    g_signal_connect(m_pipeline, "about-to-finish", G_CALLBACK(&GstMediaEngine::onAboutToFinish), this);
    g_object_set(m_pipeline, "uri", m_uri.toUtf8().constData(), nullptr);
    if (GstElement* sink = makeAudioSink()) {
        if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GstMediaEngine::onSinkEvent, this, nullptr);
            gst_object_unref(pad);
        }
        GstElement* output = withLoudness(sink);
        setLoudness(output, m_volume);
        g_object_set(m_pipeline, "audio-sink", output, nullptr);
        m_positionSink = sink;
    }
    // The loudness is the output's own (see withLoudness): without playbin's volume element,
    // a sink that has no volume of its own (the silent one) leaves nothing behind.
    guint flags = 0;
    g_object_get(m_pipeline, "flags", &flags, nullptr);
    g_object_set(m_pipeline, "flags", flags & ~guint(1u << 4), nullptr);  // GST_PLAY_FLAG_SOFT_VOLUME
    if (GstElement* filter = makeAudioFilter()) {
        // Its queue says when the decoded sound ahead of the sink has run out.
        GstElement* ahead = GST_IS_BIN(filter) ? gst_bin_get_by_name(GST_BIN(filter), "ahead")
                                               : GST_ELEMENT(gst_object_ref(filter));
        if (ahead) {
            g_signal_connect(ahead, "underrun", G_CALLBACK(&GstMediaEngine::onAheadDrained), nullptr);
            watchDecoded(ahead);
            gst_object_unref(ahead);
        }
        g_object_set(m_pipeline, "audio-filter", filter, nullptr);
    }
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_outputSince.start();
}

void GstMediaEngine::failOpen(MediaFailure failure)
{
    // What the fetch said outranks what the decoder made of the bytes that did come.
    if (m_bytes && m_bytes->status() == ArticleBytes::Status::Failed && !failure.timedOut)
        failure = fetchFailure(*m_bytes);
    failure.timeoutMs = failure.timeoutMs ? failure.timeoutMs : m_openTimeoutMs;
    endOpen(describeMediaFailure(m_element, failure));
}

void GstMediaEngine::giveUpOpen()
{
    if (m_lengthWait) {
        failLength();
        return;
    }
    MediaFailure late;
    late.timedOut = true;
    late.timeoutMs = m_openTimeoutMs;
    failOpen(late);
}

void GstMediaEngine::failLength()
{
    // Without a length the progress bar and the move to the next article cannot work.
    endOpen(QStringLiteral("Cannot open %1: the length of the recording is unknown").arg(m_element));
}

// An Open that could not be finished: said as the Open's error, or, for the open medium opened
// again where it stood, as that medium lost.
void GstMediaEngine::endOpen(const QString& text)
{
    if (m_state.isTakingBack()) {
        lose(text);
        return;
    }
    releasePipeline();
    Q_EMIT openFailed(text);
}

// The open medium could not be opened again where it stood: it is closed, and that is said the
// way a failed Open says it.
void GstMediaEngine::lose(const QString& text)
{
    releasePipeline();
    Q_EMIT lost(text);
}

void GstMediaEngine::onPrerolled()
{
    gint nAudio = 0, nVideo = 0;
    g_object_get(m_pipeline, "n-audio", &nAudio, "n-video", &nVideo, nullptr);
    if (nAudio + nVideo == 0) {
        m_failure.domain = GST_STREAM_ERROR;  // nothing playable in it
        m_failure.code = GST_STREAM_ERROR_WRONG_TYPE;
        failOpen(m_failure);
        return;
    }
    m_state.startMeasuring(nVideo > 0);
    // Its deadline still holds, when it comes first.
    if (m_openTimer.remainingTime() > kLengthWaitMs) {
        m_lengthWait = true;
        m_openTimer.start(kLengthWaitMs);
    }
    tryLength();
}

void GstMediaEngine::tryLength()
{
    gint64 ns = -1;
    if (m_state.phase() == EngineState::Phase::Measuring && gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
        completeOpen(qint64(ns / GST_MSECOND));
}

void GstMediaEngine::completeOpen(qint64 lengthMs)
{
    m_openTimer.stop();
    m_endTimer.stop();  // the end held while it prerolled stays held until it plays
    std::optional<EngineState::TakeBack> back = m_state.opened(lengthMs);
    if (back) {
        // Opened again where it stood, in the state it was in, going on into the same next
        // article as before; nobody is told, nothing changed.
        if (back->next.bytes)
            m_handover.want(std::move(back->next));
        seek(back->at);
        if (back->mode == Mode::Playing) {
            // Its output was made a moment ago, for this preroll: not one to make again, with
            // a second seek that the pipeline's asking for the next one could overtake.
            m_state.markPlayed();
            play();
        } else {
            m_state.halt(back->mode, m_state.lastPosition());
            m_outputRest.start();
        }
        return;
    }
    // The speed is the rate of the playing segment: a new medium starts its first segment at it.
    if (m_rate != 1.0 && m_handover.beginSeek())
        flushTo(0);
    // A medium opened and not played at once (one opened ahead) lets its sound output go.
    m_outputRest.start();
    Q_EMIT opened();
    // The start came, then the data stopped (a connection cut early): what came still plays.
    if (m_state.isOpen() && m_bytes && m_bytes->status() == ArticleBytes::Status::Failed)
        reportBrokenOff(describeMediaFailure(m_element, fetchFailure(*m_bytes)));
}

void GstMediaEngine::releasePipeline()
{
    m_openTimer.stop();
    m_lengthWait = false;
    if (m_pipeline) {
        // NULL stops the streaming threads before we let go. Nothing here waits on the network:
        // the bytes come from the fetcher, and a source still waiting for them gives up at once.
        GstBus* bus = gst_element_get_bus(m_pipeline);
        if (m_state.isOutputReleased()) {
            // The sink was kept out of the pipeline's state changes; it goes down with the rest.
            if (GstElement* sink = soundSink()) {
                gst_element_set_locked_state(sink, FALSE);
                gst_object_unref(sink);
            }
        }
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
    }
    ++m_generation;
    m_pipeline = nullptr;
    m_positionSink = nullptr;
    m_ahead = nullptr;
    m_decodedToMs = -1;
    stopWaiting();
    if (m_bytes)
        disconnect(m_bytes.get(), nullptr, this, nullptr);
    m_bytes.reset();
    m_state.close();
    m_handover.clear();
    m_sinkGroup = 0;
    m_newGroupAtSink = false;
    m_boundary = GST_CLOCK_TIME_NONE;
    m_endTimer.stop();
    m_outputRest.stop();
}

void GstMediaEngine::close()
{
    releasePipeline();  // a take-back under way goes with it
}
