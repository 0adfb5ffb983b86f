#include "reading/GstMediaEngine.h"

#include "common/AudioOutput.h"
#include "common/Log.h"
#include "common/TelloraError.h"
#include "reading/MediaWait.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <gst/app/gstappsrc.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/videooverlay.h>

#include <atomic>

namespace {

constexpr qint64 kLengthWaitMs = 1500;    // MP3 length can come a moment after preroll
constexpr qint64 kLengthSliceMs = 3;      // ... usually within 1-2 ms, sometimes with no message
constexpr qint64 kStallMs = 1000;         // after a failure, this long without progress ends the medium
constexpr int kStallCheckMs = 100;
constexpr guint kMemoryChunk = 64 * 1024;

QString fromGChar(const gchar* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

bool hasProperty(gpointer object, const char* name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// Turns what the user gave into a URI GStreamer can open, or throws.
QString toUri(const QString& element)
{
    auto fail = [&](const QString& why) {
        return TelloraError(QStringLiteral("Cannot open %1: %2").arg(element, why));
    };
    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch m = schemeRe.match(element);
    if (m.hasMatch()) {
        const QString scheme = m.captured(1).toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            throw fail(QStringLiteral("only http and https addresses and local files can be played"));
        const QUrl url(element, QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty())
            throw fail(QStringLiteral("not a valid address"));
        return QString::fromLatin1(url.toEncoded());
    }
    if (element.trimmed().isEmpty())
        throw TelloraError(QStringLiteral("Cannot open: no file name given"));
    const QFileInfo info(element);
    if (!info.exists())
        throw fail(QStringLiteral("file not found"));
    if (info.isDir())
        throw fail(QStringLiteral("this is a folder, not an audio file"));
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(QFile::encodeName(info.absoluteFilePath()).constData(), &error);
    if (!uri) {
        const QString why = error ? fromGChar(error->message) : QStringLiteral("not a valid file name");
        if (error)
            g_error_free(error);
        throw fail(why);
    }
    const QString result = QString::fromUtf8(uri);
    g_free(uri);
    return result;
}

void takeError(GstMessage* msg, MediaFailure& failure)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(msg, &error, &debug);
    if (error) {
        failure.domain = error->domain;
        failure.code = error->code;
        failure.message = fromGChar(error->message);
        g_error_free(error);
    }
    failure.debug = fromGChar(debug);
    g_free(debug);
}

bool isMissingPlugin(GstMessage* msg)
{
    return GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ELEMENT && gst_is_missing_plugin_message(msg);
}

}  // namespace

// The whole file of a medium held in memory, read by appsrc in random-access mode: the parser
// and the decoder ask for any range, so seeking costs nothing.
struct GstMediaEngine::MemoryMedium {
    QByteArray data;
    std::atomic<quint64> offset{0};

    static void onNeedData(GstAppSrc* src, guint length, gpointer self)
    {
        auto* m = static_cast<MemoryMedium*>(self);
        const quint64 size = quint64(m->data.size());
        const quint64 at = m->offset.load();
        if (at >= size) {
            gst_app_src_end_of_stream(src);
            return;
        }
        const quint64 n = qMin<quint64>(length > 0 && length != guint(-1) ? length : kMemoryChunk, size - at);
        // Each buffer keeps the bytes alive by sharing them; nothing is copied.
        auto* keep = new QByteArray(m->data);
        GstBuffer* buffer = gst_buffer_new_wrapped_full(
            GST_MEMORY_FLAG_READONLY, const_cast<char*>(keep->constData()), gsize(size), gsize(at), gsize(n),
            keep, [](gpointer p) { delete static_cast<QByteArray*>(p); });
        GST_BUFFER_OFFSET(buffer) = at;
        m->offset = at + n;
        gst_app_src_push_buffer(src, buffer);
    }

    static gboolean onSeekData(GstAppSrc*, guint64 offset, gpointer self)
    {
        static_cast<MemoryMedium*>(self)->offset = offset;
        return TRUE;
    }
};

namespace {

void onSourceSetup(GstElement*, GstElement* source, gpointer settingsPtr)
{
    const auto* settings = static_cast<const GstMediaEngine::SourceSettings*>(settingsPtr);
    if (settings->memory && GST_IS_APP_SRC(source)) {
        GstAppSrc* app = GST_APP_SRC(source);
        gst_app_src_set_stream_type(app, GST_APP_STREAM_TYPE_RANDOM_ACCESS);
        gst_app_src_set_size(app, gint64(settings->memory->data.size()));
        g_object_set(source, "format", GST_FORMAT_BYTES, nullptr);
        GstAppSrcCallbacks callbacks{};
        callbacks.need_data = &GstMediaEngine::MemoryMedium::onNeedData;
        callbacks.seek_data = &GstMediaEngine::MemoryMedium::onSeekData;
        gst_app_src_set_callbacks(app, &callbacks, settings->memory, nullptr);
        return;
    }
    // Certificates are always checked; the I/O timeout also ends a server that stalls mid-play.
    if (hasProperty(source, "ssl-strict"))
        g_object_set(source, "ssl-strict", TRUE, nullptr);
    if (hasProperty(source, "timeout"))
        g_object_set(source, "timeout", settings->timeoutSeconds, nullptr);
    if (hasProperty(source, "user-agent"))
        g_object_set(source, "user-agent", "TelloraBrevilo/3.0", nullptr);
}

}  // namespace

QString describeMediaFailure(const QString& address, const MediaFailure& f)
{
    auto said = [&](const char* text) {
        return f.debug.contains(QLatin1String(text), Qt::CaseInsensitive)
            || f.message.contains(QLatin1String(text), Qt::CaseInsensitive);
    };
    static const QRegularExpression statusRe(QStringLiteral("\\((\\d{3})\\)"));
    const QRegularExpressionMatch statusMatch = statusRe.match(f.debug);
    const int status = statusMatch.hasMatch() ? statusMatch.captured(1).toInt() : 0;

    QString why;
    if (f.timedOut) {
        const int seconds = qMax(1, (f.timeoutMs + 999) / 1000);
        why = seconds == 1 ? QStringLiteral("no answer within 1 second (timed out)")
                           : QStringLiteral("no answer within %1 seconds (timed out)").arg(seconds);
    } else if (f.missingPlugin.startsWith(QLatin1String("text/"), Qt::CaseInsensitive)
               || f.missingPlugin.contains(QLatin1String("html"), Qt::CaseInsensitive)
               || f.missingPlugin.contains(QLatin1String("xml"), Qt::CaseInsensitive)) {
        // A web page (an error page, say) where the audio should be.
        why = QStringLiteral("not an audio file (got %1)").arg(f.missingPlugin.section(QLatin1Char(' '), 0, 0));
    } else if (!f.missingPlugin.isEmpty()) {
        why = QStringLiteral("missing codec: %1 is not installed").arg(f.missingPlugin);
    } else if (status == 404 || status == 410) {
        why = QStringLiteral("file not found (HTTP %1)").arg(status);
    } else if (status == 401 || status == 403) {
        why = QStringLiteral("access denied (HTTP %1)").arg(status);
    } else if (status >= 500 && status <= 599) {
        why = QStringLiteral("server error (HTTP %1)").arg(status);
    } else if (status >= 400 && status <= 499) {
        why = QStringLiteral("request refused by the server (HTTP %1)").arg(status);
    } else if (said("TLS/SSL support not available")) {
        why = QStringLiteral("secure connection failed: TLS support is not installed (glib-networking)");
    } else if (said("TLS") || said("certificate") || said("Secure connection")) {
        why = QStringLiteral("secure connection failed: certificate not accepted");
    } else if (said("resolve")) {
        why = QStringLiteral("server not found");
    } else if (said("timed out") || said("Timeout")) {
        why = QStringLiteral("no answer from the server (timed out)");
    } else if (said("Could not establish connection") || said("Connection refused")) {
        why = QStringLiteral("connection refused");
    } else if (f.domain == GST_CORE_ERROR && f.code == GST_CORE_ERROR_MISSING_PLUGIN) {
        why = QStringLiteral("missing codec or GStreamer plug-in");
    } else if (f.domain == GST_STREAM_ERROR
               && (f.code == GST_STREAM_ERROR_TYPE_NOT_FOUND || f.code == GST_STREAM_ERROR_WRONG_TYPE)) {
        why = QStringLiteral("not an audio file");
    } else if (f.domain == GST_STREAM_ERROR && f.code == GST_STREAM_ERROR_CODEC_NOT_FOUND) {
        why = QStringLiteral("missing codec for this kind of file");
    } else if (f.domain == GST_STREAM_ERROR
               && (f.code == GST_STREAM_ERROR_DECODE || f.code == GST_STREAM_ERROR_DEMUX
                   || f.code == GST_STREAM_ERROR_FORMAT)) {
        why = QStringLiteral("not an audio file, or the file is damaged");
    } else if (f.domain == GST_STREAM_ERROR && f.code == GST_STREAM_ERROR_FAILED) {
        // What GStreamer says when the data stopped coming without a clearer reason.
        why = QStringLiteral("the data stopped coming (connection broken or file damaged)");
    } else if (f.domain == GST_RESOURCE_ERROR && f.code == GST_RESOURCE_ERROR_NOT_FOUND) {
        why = QStringLiteral("file not found");
    } else if (f.domain == GST_RESOURCE_ERROR && f.code == GST_RESOURCE_ERROR_NOT_AUTHORIZED) {
        why = QStringLiteral("access denied");
    } else if (!f.message.isEmpty()) {
        why = f.message;
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
    } else {
        why = QStringLiteral("Unknown error code");
    }
    return QStringLiteral("Cannot open %1: %2").arg(address, why);
}


std::unique_ptr<IMediaEngine> makeDefaultMediaEngine()
{
    return std::make_unique<GstMediaEngine>();
}

GstMediaEngine::GstMediaEngine(int openTimeoutMs) : m_openTimeoutMs(openTimeoutMs)
{
    ensureGstInit();
    m_stallWatch.setInterval(kStallCheckMs);
    connect(&m_stallWatch, &QTimer::timeout, this, &GstMediaEngine::checkStall);
}

GstMediaEngine::~GstMediaEngine()
{
    close();
}

void GstMediaEngine::open(const QString& element)
{
    openMedium(element, nullptr);
}

void GstMediaEngine::openFromMemory(const QString& element, const QByteArray& data)
{
    openMedium(element, &data);
}

void GstMediaEngine::openMedium(const QString& element, const QByteArray* data)
{
    close();
    QString uri;
    if (data) {
        m_memory = std::make_unique<MemoryMedium>();
        m_memory->data = *data;
        uri = QStringLiteral("appsrc://");
    } else {
        uri = toUri(element);
    }
    m_element = element;
    buildPipeline(uri);
    waitForPreroll();
    adoptMedium(waitForLength());
}

void GstMediaEngine::buildPipeline(const QString& uri)
{
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline)
        throw TelloraError(QStringLiteral("Cannot open %1: the GStreamer playbin element is not installed")
                               .arg(m_element));
    gst_object_ref_sink(m_pipeline);
    ++m_generation;
    m_phase = Phase::Opening;
    m_prerolled = m_openFailed = m_startBroken = m_lengthNews = false;
    m_failure = MediaFailure();
    m_failure.timeoutMs = m_openTimeoutMs;

    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &GstMediaEngine::onBusMessage, this, nullptr);
    gst_object_unref(bus);

    // A second past the Open's own deadline: during an Open that deadline decides (and says so);
    // afterwards the I/O timeout ends a server that stalls mid-play.
    m_source.timeoutSeconds = guint(qMax(1, (m_openTimeoutMs + 999) / 1000) + 1);
    m_source.memory = m_memory.get();
    g_signal_connect(m_pipeline, "source-setup", G_CALLBACK(onSourceSetup), &m_source);
    g_object_set(m_pipeline, "uri", uri.toUtf8().constData(), nullptr);
    if (GstElement* sink = makeAudioSink())
        g_object_set(m_pipeline, "audio-sink", sink, nullptr);
    // A queue behind the decoder lets the parser see a couple of seconds of the stream while
    // paused, so it can estimate the length of an MP3 that has no length header (constant
    // bitrate files from lame); without it that length only comes after a moment of playing.
    if (GstElement* queue = gst_element_factory_make("queue", nullptr)) {
        g_object_set(queue, "max-size-time", guint64(2 * GST_SECOND), "max-size-buffers", 0u,
                     "max-size-bytes", 0u, nullptr);
        g_object_set(m_pipeline, "audio-filter", queue, nullptr);
    }
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

void GstMediaEngine::failOpen(const QString& why)
{
    releasePipeline();
    throw TelloraError(why);
}

void GstMediaEngine::waitForPreroll()
{
    const MediaWait::Outcome outcome =
        MediaWait::run([this] { return m_prerolled || m_openFailed; }, m_openTimeoutMs);
    if (outcome == MediaWait::Outcome::Interrupted) {
        releasePipeline();
        throw TelloraInterrupted();
    }
    if (m_openFailed)
        failOpen(describeMediaFailure(m_element, m_failure));
    if (outcome == MediaWait::Outcome::TimedOut) {
        m_failure.timedOut = true;
        failOpen(describeMediaFailure(m_element, m_failure));
    }
    gint nAudio = 0, nVideo = 0;
    g_object_get(m_pipeline, "n-audio", &nAudio, "n-video", &nVideo, nullptr);
    m_hasVideo = nVideo > 0;
    if (nAudio + nVideo == 0) {
        m_failure.domain = GST_STREAM_ERROR;  // nothing playable in it
        m_failure.code = GST_STREAM_ERROR_WRONG_TYPE;
        failOpen(describeMediaFailure(m_element, m_failure));
    }
}

qint64 GstMediaEngine::waitForLength()
{
    QElapsedTimer clock;
    clock.start();
    gint64 ns = -1;
    while (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) || ns < 0) {
        ns = -1;
        if (m_startBroken || clock.elapsed() >= kLengthWaitMs)
            break;
        m_lengthNews = false;
        const auto outcome = MediaWait::run([this] { return m_lengthNews || m_startBroken; }, kLengthSliceMs);
        if (outcome == MediaWait::Outcome::Interrupted) {
            releasePipeline();
            throw TelloraInterrupted();
        }
    }
    if (ns < 0 && m_startBroken) {
        // The start of the medium came, then the rest failed before its length was known.
        failOpen(describeMediaFailure(m_element, m_failure));
    }
    if (ns < 0) {
        // Without a length the progress bar and the move to the next article cannot work.
        failOpen(QStringLiteral("Cannot open %1: the length of the recording is unknown").arg(m_element));
    }
    return qint64(ns / GST_MSECOND);
}

void GstMediaEngine::adoptMedium(qint64 lengthMs)
{
    m_length = lengthMs;
    m_lastPosition = 0;
    m_ended = false;
    m_seeking = false;
    m_mode = Mode::Stopped;
    m_phase = Phase::Open;
    // The start came, then the data stopped (a connection cut early): what came still plays.
    m_broken = false;
    if (m_startBroken)
        onPlaybackFailed(nullptr);
}

GstBusSyncReply GstMediaEngine::onBusMessage(GstBus*, GstMessage* message, gpointer selfPtr)
{
    // Streaming threads: hand what matters to the GUI thread, drop the rest.
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED:
        break;
    case GST_MESSAGE_ELEMENT:
        if (isMissingPlugin(message))
            break;
        return GST_BUS_DROP;
    default:
        return GST_BUS_DROP;
    }
    auto* self = static_cast<GstMediaEngine*>(selfPtr);
    const quint64 generation = self->m_generation;
    std::shared_ptr<GstMessage> held(gst_message_ref(message), gst_message_unref);
    QMetaObject::invokeMethod(
        self, [self, held, generation] { self->dispatch(held.get(), generation); }, Qt::QueuedConnection);
    return GST_BUS_DROP;
}

void GstMediaEngine::dispatch(GstMessage* msg, quint64 generation)
{
    if (generation != m_generation || !m_pipeline)
        return;  // from a pipeline that is gone
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(msg) == GST_OBJECT(m_pipeline)) {
            m_prerolled = true;
            m_seeking = false;
        }
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        m_lengthNews = true;
        break;
    case GST_MESSAGE_ELEMENT: {
        gchar* desc = gst_missing_plugin_message_get_description(msg);
        m_failure.missingPlugin = fromGChar(desc);
        g_free(desc);
        break;
    }
    case GST_MESSAGE_ERROR:
        if (m_phase == Phase::Opening) {
            if (!m_openFailed && !m_startBroken)
                takeError(msg, m_failure);
            (m_prerolled ? m_startBroken : m_openFailed) = true;
        } else {
            onPlaybackFailed(msg);
        }
        break;
    case GST_MESSAGE_EOS:
        if (m_phase == Phase::Open && !m_ended) {
            markEnded();
            Q_EMIT ended();
        }
        break;
    default:
        break;
    }
    MediaWait::wake();
}

void GstMediaEngine::onPlaybackFailed(GstMessage* msg)
{
    if (m_broken)
        return;  // one failure, one report: what follows it is the same failure
    MediaFailure failure = m_failure;
    if (msg) {
        failure = MediaFailure();
        takeError(msg, failure);
    }
    m_broken = true;
    const QString prefix = QStringLiteral("Cannot open %1: ").arg(m_element);
    QString why = describeMediaFailure(m_element, failure);
    if (why.startsWith(prefix))
        why.remove(0, prefix.size());
    qCWarning(lcMedia).noquote() << QStringLiteral("Playback of %1 broke off: %2").arg(m_element, why);
    // What was already fetched still plays; once the sound stops moving the medium ends there,
    // so that the reading goes on with the next article.
    m_sinceMoved.start();
    m_stallWatch.start();
    Q_EMIT playbackFailed(why);
}

void GstMediaEngine::checkStall()
{
    if (!m_pipeline || !m_broken || m_ended) {
        m_stallWatch.stop();
        return;
    }
    if (m_mode != Mode::Playing) {
        m_sinceMoved.start();  // halted by the user: not a stall
        return;
    }
    const qint64 before = m_lastPosition;
    if (position() != before) {
        m_sinceMoved.start();
        return;
    }
    if (m_sinceMoved.elapsed() > kStallMs) {
        m_stallWatch.stop();
        markEnded();
        Q_EMIT ended();
    }
}

void GstMediaEngine::releasePipeline()
{
    m_stallWatch.stop();
    if (m_pipeline) {
        // NULL stops the streaming threads (and cancels a pending http request) before we let go.
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
    }
    ++m_generation;
    m_pipeline = nullptr;
    m_memory.reset();
    m_source.memory = nullptr;
    m_phase = Phase::Closed;
    m_mode = Mode::NotOpen;
    m_length = 0;
    m_lastPosition = 0;
    m_hasVideo = false;
    m_ended = false;
    m_broken = false;
    m_seeking = false;
}

void GstMediaEngine::close()
{
    releasePipeline();
}

void GstMediaEngine::markEnded()
{
    m_ended = true;
    m_mode = Mode::Stopped;
    m_stallWatch.stop();
    // Stopped at the end: a later seek must not start the sound again by itself.
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

void GstMediaEngine::play()
{
    if (!m_pipeline || m_ended)
        return;  // at the end there is nothing left to play until a seek
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_mode = Mode::Playing;
    if (m_broken) {
        m_sinceMoved.start();
        m_stallWatch.start();
    }
}

void GstMediaEngine::stop()
{
    if (!m_pipeline)
        return;
    if (!m_ended)
        m_lastPosition = position();
    m_mode = Mode::Stopped;
    if (m_ended)
        return;  // already halted at the end; the progress tick stops an ended medium every time
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

void GstMediaEngine::pause()
{
    stop();
    if (m_pipeline && !m_ended)
        m_mode = Mode::Paused;
}

void GstMediaEngine::resume()
{
    if (!m_pipeline)
        return;
    if (m_ended) {
        m_mode = Mode::Stopped;
        return;
    }
    play();
}

qint64 GstMediaEngine::position()
{
    if (!m_pipeline)
        return 0;
    if (m_ended)
        return m_length;
    if (m_mode != Mode::Playing || m_seeking)
        return m_lastPosition;  // halted, or on its way to where it was sought to
    // Only the end of the stream makes the position equal to the length: an estimated length
    // can be a little short, and the reading sequence moves on as soon as they are equal.
    gint64 ns = -1;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
        m_lastPosition = qBound<qint64>(0, qint64(ns / GST_MSECOND), qMax<qint64>(0, m_length - 1));
    return m_lastPosition;
}

void GstMediaEngine::seek(qint64 ms)
{
    if (!m_pipeline)
        return;
    ms = qBound<qint64>(0, ms, m_length);

    // The stream failed while playing: start it again (a new request) before seeking. If that
    // fails too, the medium stays at its end.
    if (m_broken && !restartStream())
        return;

    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, flags, ms * GST_MSECOND)) {
        // Not seekable (a server without Range support). Going back to the start still works
        // by asking for the file again; elsewhere we stay where we are.
        if (ms == 0 && restartStream())
            m_lastPosition = 0;
        return;
    }
    m_ended = false;
    // Until the flushing seek completes the pipeline cannot tell its position; until then it
    // is where it was sent.
    m_seeking = true;
    m_lastPosition = ms;
    if (ms >= m_length)
        markEnded();
}

bool GstMediaEngine::restartStream()
{
    const bool wasPlaying = m_mode == Mode::Playing;
    m_stallWatch.stop();
    m_prerolled = m_openFailed = m_startBroken = false;
    gst_element_set_state(m_pipeline, GST_STATE_READY);
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_phase = Phase::Opening;
    const auto outcome = MediaWait::run([this] { return m_prerolled || m_openFailed; }, m_openTimeoutMs);
    m_phase = Phase::Open;
    if (outcome == MediaWait::Outcome::Interrupted) {
        markEnded();
        throw TelloraInterrupted();
    }
    if (outcome != MediaWait::Outcome::Done || m_openFailed) {
        m_openFailed = false;
        markEnded();
        return false;
    }
    m_broken = false;
    m_ended = false;
    m_seeking = false;
    m_lastPosition = 0;
    if (m_startBroken) {
        m_startBroken = false;
        onPlaybackFailed(nullptr);
    }
    if (wasPlaying)
        play();
    return true;
}

void GstMediaEngine::setDisplay(QWidget* window)
{
    m_display = window;
    applyOverlay();
}

void GstMediaEngine::setDisplayRect(const QRect& rect)
{
    m_displayRect = rect;
    applyOverlay();
}

void GstMediaEngine::applyOverlay()
{
    if (!m_pipeline || !m_hasVideo || !m_display)
        return;
    GstElement* sink = nullptr;
    g_object_get(m_pipeline, "video-sink", &sink, nullptr);
    if (!sink)
        return;
    GstElement* overlayElement = nullptr;
    if (GST_IS_VIDEO_OVERLAY(sink))
        overlayElement = GST_ELEMENT(gst_object_ref(sink));
    else if (GST_IS_BIN(sink))
        overlayElement = gst_bin_get_by_interface(GST_BIN(sink), GST_TYPE_VIDEO_OVERLAY);
    if (overlayElement) {
        GstVideoOverlay* overlay = GST_VIDEO_OVERLAY(overlayElement);
        gst_video_overlay_set_window_handle(overlay, guintptr(m_display->winId()));
        if (m_displayRect.isValid())
            gst_video_overlay_set_render_rectangle(overlay, m_displayRect.x(), m_displayRect.y(),
                                                   m_displayRect.width(), m_displayRect.height());
        gst_video_overlay_expose(overlay);
        gst_object_unref(overlayElement);
    }
    gst_object_unref(sink);
}
