#include "reading/GstMediaEngine.h"

#include "common/AudioOutput.h"
#include "common/TelloraError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <gst/pbutils/missing-plugins.h>
#include <gst/video/videooverlay.h>

#include <cstdio>

namespace {

constexpr GstClockTime kSliceNs = 20 * GST_MSECOND;  // one poll of the bus while waiting
constexpr qint64 kDurationWaitMs = 1500;            // MP3 length can come a moment after preroll
constexpr GstClockTime kDurationSliceNs = 2 * GST_MSECOND;  // the length usually follows within 1-2 ms
constexpr qint64 kSeekWaitMs = 3000;
constexpr qint64 kStateWaitMs = 2000;
constexpr qint64 kStallMs = 1000;  // after a failure, this long without progress ends the medium

QString fromGChar(const gchar* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

bool hasProperty(gpointer object, const char* name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

GstElement* makeFakeSink()
{
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink)
        g_object_set(sink, "sync", TRUE, nullptr);  // keep real time: the progress bar follows it
    return sink;
}

// The audio sink for a new pipeline. TELLORA_AUDIO_SINK names another one (e.g. "fakesink", or a
// description such as "alsasink device=hw:1"); otherwise the system default, or a silent sink
// that still runs in real time when the machine has no sound device.
GstElement* makeAudioSink()
{
    bool requested = false;
    if (GstElement* sink = audioSinkFromEnvironment(&requested))
        return sink;
    static const bool haveDevice = [] {
        const bool found = soundDeviceAvailable();
        if (!found)
            std::fprintf(stderr, "No sound device found: playback continues silently.\n");
        return found;
    }();
    if (haveDevice) {
        if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr))
            return sink;
    }
    return makeFakeSink();
}

void onSourceSetup(GstElement*, GstElement* source, gpointer timeoutSeconds)
{
    // Certificates are always checked; the I/O timeout also ends a server that stalls mid-play.
    if (hasProperty(source, "ssl-strict"))
        g_object_set(source, "ssl-strict", TRUE, nullptr);
    if (hasProperty(source, "timeout"))
        g_object_set(source, "timeout", GPOINTER_TO_UINT(timeoutSeconds), nullptr);
    if (hasProperty(source, "user-agent"))
        g_object_set(source, "user-agent", "TelloraBrevilo/3.0", nullptr);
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

qint64 nsToMs(gint64 ns)
{
    return ns <= 0 ? 0 : ns / GST_MSECOND;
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
}

GstMediaEngine::~GstMediaEngine()
{
    close();
}

void GstMediaEngine::open(const QString& element)
{
    close();
    const QString uri = toUri(element);

    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline)
        throw TelloraError(QStringLiteral("Cannot open %1: the GStreamer playbin element is not installed")
                               .arg(element));
    gst_object_ref_sink(m_pipeline);
    m_bus = gst_element_get_bus(m_pipeline);

    const guint timeoutSeconds = guint(qMax(1, (m_openTimeoutMs + 999) / 1000));
    g_signal_connect(m_pipeline, "source-setup", G_CALLBACK(onSourceSetup),
                     GUINT_TO_POINTER(timeoutSeconds));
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

    QElapsedTimer clock;
    clock.start();
    MediaFailure failure;
    failure.timeoutMs = m_openTimeoutMs;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    bool ok = waitForPreroll(m_openTimeoutMs, failure);

    if (ok) {
        gint nAudio = 0, nVideo = 0;
        g_object_get(m_pipeline, "n-audio", &nAudio, "n-video", &nVideo, nullptr);
        m_hasVideo = nVideo > 0;
        if (nAudio + nVideo == 0) {
            failure.domain = GST_STREAM_ERROR;  // nothing playable in it
            failure.code = GST_STREAM_ERROR_WRONG_TYPE;
            ok = false;
        }
    }
    gint64 durationNs = -1;
    bool brokenAfterStart = false;
    if (ok) {
        // The length of an MP3 can come a moment after the first data.
        const qint64 until = qMin<qint64>(clock.elapsed() + kDurationWaitMs, m_openTimeoutMs);
        while (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &durationNs) || durationNs < 0) {
            durationNs = -1;
            if (clock.elapsed() >= until)
                break;
            const auto wanted = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_DURATION_CHANGED);
            if (GstMessage* msg = gst_bus_timed_pop_filtered(m_bus, kDurationSliceNs, wanted)) {
                if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_DURATION_CHANGED) {
                    gst_message_unref(msg);  // ask again at once
                    continue;
                }
                // The start of the medium has arrived, then the rest failed (connection cut):
                // still playable up to there if its length is known.
                takeError(msg, failure);
                gst_message_unref(msg);
                brokenAfterStart = true;
                if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &durationNs) || durationNs < 0) {
                    durationNs = -1;
                    ok = false;
                }
                break;
            }
        }
    }
    if (!ok) {
        releasePipeline();
        throw TelloraError(describeMediaFailure(element, failure));
    }
    if (durationNs < 0) {
        // Without a length the progress bar and the move to the next article cannot work.
        releasePipeline();
        throw TelloraError(QStringLiteral("Cannot open %1: the length of the recording is unknown")
                               .arg(element));
    }

    m_length = nsToMs(durationNs);
    m_lastPosition = 0;
    m_ended = false;
    m_broken = brokenAfterStart;
    m_mode = Mode::Stopped;
}

bool GstMediaEngine::waitForPreroll(qint64 timeoutMs, MediaFailure& failure)
{
    QElapsedTimer clock;
    clock.start();
    const auto wanted = GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT);
    while (clock.elapsed() < timeoutMs) {
        GstMessage* msg = gst_bus_timed_pop_filtered(m_bus, kSliceNs, wanted);
        if (!msg)
            continue;
        bool done = false, failed = false;
        switch (GST_MESSAGE_TYPE(msg)) {
        case GST_MESSAGE_ASYNC_DONE:
            done = GST_MESSAGE_SRC(msg) == GST_OBJECT(m_pipeline);
            break;
        case GST_MESSAGE_ERROR:
            takeError(msg, failure);
            failed = true;
            break;
        case GST_MESSAGE_ELEMENT:
            if (gst_is_missing_plugin_message(msg)) {
                gchar* desc = gst_missing_plugin_message_get_description(msg);
                failure.missingPlugin = fromGChar(desc);
                g_free(desc);
            }
            break;
        default:
            break;
        }
        gst_message_unref(msg);
        if (done)
            return true;
        if (failed)
            return false;
    }
    failure.timedOut = true;
    return false;
}

void GstMediaEngine::releasePipeline()
{
    if (m_pipeline) {
        // NULL stops the streaming threads (and cancels a pending http request) before we let go.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_bus);
        gst_object_unref(m_pipeline);
    }
    m_pipeline = nullptr;
    m_bus = nullptr;
    m_mode = Mode::NotOpen;
    m_length = 0;
    m_lastPosition = 0;
    m_hasVideo = false;
    m_ended = false;
    m_broken = false;
}

void GstMediaEngine::close()
{
    releasePipeline();
}

void GstMediaEngine::markEnded() const
{
    m_ended = true;
    m_mode = Mode::Stopped;
    // Stopped at the end: a later seek must not start the sound again by itself.
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

void GstMediaEngine::pollBus() const
{
    if (!m_bus)
        return;
    const auto wanted = GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    while (GstMessage* msg = gst_bus_pop_filtered(m_bus, wanted)) {
        const bool error = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR;
        gst_message_unref(msg);
        if (!error) {
            markEnded();
        } else if (!m_broken) {
            // A failure after a good open (server gone, connection cut): what was already
            // fetched still plays; position() ends the medium once the sound stops moving.
            m_broken = true;
            m_stallClock.start();
        }
    }
}

IMediaEngine::Mode GstMediaEngine::mode() const
{
    pollBus();
    return m_mode;
}

void GstMediaEngine::play()
{
    pollBus();
    if (!m_pipeline || m_ended)
        return;  // at the end there is nothing left to play until a seek
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_mode = Mode::Playing;
    m_stallClock.start();
}

void GstMediaEngine::stop()
{
    pollBus();
    if (!m_pipeline)
        return;
    if (!m_ended)
        m_lastPosition = position();  // may find the end (or a stall) just now
    m_mode = Mode::Stopped;
    if (m_ended)
        return;  // already halted at the end; the progress tick stops an ended medium every time
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    // A healthy pipeline pauses at once; a broken one may never finish, so don't wait for it.
    if (!m_broken)
        gst_element_get_state(m_pipeline, nullptr, nullptr, kStateWaitMs * GST_MSECOND);
}

void GstMediaEngine::pause()
{
    stop();
    if (m_pipeline && !m_ended)
        m_mode = Mode::Paused;
}

void GstMediaEngine::resume()
{
    pollBus();
    if (!m_pipeline)
        return;
    if (m_ended) {
        m_mode = Mode::Stopped;
        return;
    }
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_mode = Mode::Playing;
    m_stallClock.start();
}

qint64 GstMediaEngine::position()
{
    pollBus();
    if (!m_pipeline)
        return 0;
    if (m_ended)
        return m_length;
    if (m_mode != Mode::Playing)
        return m_lastPosition;  // halted: exactly where it stopped or was sought to
    gint64 ns = -1;
    // Only the end of the stream makes the position equal to the length: an estimated length
    // can be a little short, and the reading sequence moves on as soon as they are equal.
    qint64 now = m_lastPosition;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
        now = qBound<qint64>(0, nsToMs(ns), qMax<qint64>(0, m_length - 1));
    if (m_broken) {
        // No end of stream will come after a failure: when the sound has stopped moving, it
        // ends there like at its end, so that the reading goes on with the next article.
        if (now != m_lastPosition)
            m_stallClock.start();
        else if (m_stallClock.elapsed() > kStallMs) {
            markEnded();
            return m_length;
        }
    }
    m_lastPosition = now;
    return m_lastPosition;
}

void GstMediaEngine::seek(qint64 ms)
{
    pollBus();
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

    // Until the flushing seek has completed the pipeline cannot tell its position.
    QElapsedTimer clock;
    clock.start();
    const auto wanted = GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR);
    while (clock.elapsed() < kSeekWaitMs) {
        GstMessage* msg = gst_bus_timed_pop_filtered(m_bus, kSliceNs, wanted);
        if (!msg)
            continue;
        const bool error = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR;
        gst_message_unref(msg);
        if (error) {
            m_broken = true;
            markEnded();
            return;
        }
        break;
    }
    m_lastPosition = ms;
    if (ms >= m_length)
        markEnded();
}

bool GstMediaEngine::restartStream()
{
    const bool wasPlaying = m_mode == Mode::Playing;
    MediaFailure ignored;
    gst_element_set_state(m_pipeline, GST_STATE_READY);
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (!waitForPreroll(m_openTimeoutMs, ignored)) {
        markEnded();
        return false;
    }
    m_broken = false;
    m_ended = false;
    m_lastPosition = 0;
    if (wasPlaying)
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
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
