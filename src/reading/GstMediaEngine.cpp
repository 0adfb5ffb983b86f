#include "reading/GstMediaEngine.h"

#include "common/AudioOutput.h"
#include "common/Log.h"
#include "reading/ArticleBytes.h"
#include "reading/ArticleFeed.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

#include <gst/app/gstappsrc.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/videooverlay.h>

namespace {

constexpr int kLengthWaitMs = 1500;  // an MP3's length can come a moment after preroll
constexpr qint64 kStaleOutputMs = 50;  // see restartOutput(); about what a restart costs, and more

QString fromGChar(const gchar* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

bool isWebAddress(const QString& element)
{
    static const QRegularExpression schemeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return schemeRe.match(element).hasMatch();
}

// The URI of a local file, or a sentence saying why it cannot be played.
QString localFileUri(const QString& element, QString* why)
{
    if (element.trimmed().isEmpty()) {
        *why = QStringLiteral("no file name given");
        return QString();
    }
    const QFileInfo info(element);
    if (!info.exists()) {
        *why = QStringLiteral("file not found");
        return QString();
    }
    if (info.isDir()) {
        *why = QStringLiteral("this is a folder, not an audio file");
        return QString();
    }
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(QFile::encodeName(info.absoluteFilePath()).constData(), &error);
    if (!uri) {
        *why = error ? fromGChar(error->message) : QStringLiteral("not a valid file name");
        if (error)
            g_error_free(error);
        return QString();
    }
    const QString result = QString::fromUtf8(uri);
    g_free(uri);
    return result;
}

// Whether the sink, or one inside it (the automatic sink's choice), writes to a sound device or
// server through a ring buffer.
bool feedsASoundDevice(GstElement* sink)
{
    if (GST_IS_AUDIO_BASE_SINK(sink))
        return true;
    if (!GST_IS_BIN(sink))
        return false;
    bool found = false;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        found = GST_IS_AUDIO_BASE_SINK(g_value_get_object(&item));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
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
    g_free(debug);
}

bool isMissingPlugin(GstMessage* msg)
{
    return GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ELEMENT && gst_is_missing_plugin_message(msg);
}

// What the fetch of an article said, in the form the error sentence takes.
MediaFailure fetchFailure(const ArticleBytes& bytes)
{
    const ArticleBytes::Failure f = bytes.failure();
    MediaFailure failure;
    failure.httpStatus = f.httpStatus;
    failure.fetchReason = f.reason;
    return failure;
}

}  // namespace

std::unique_ptr<IMediaEngine> makeDefaultMediaEngine()
{
    return std::make_unique<GstMediaEngine>();
}

GstMediaEngine::GstMediaEngine(int openTimeoutMs) : m_openTimeoutMs(openTimeoutMs)
{
    ensureGstInit();
    m_openDeadline.setSingleShot(true);
    connect(&m_openDeadline, &QTimer::timeout, this, [this] {
        MediaFailure late;
        late.timedOut = true;
        late.timeoutMs = m_openTimeoutMs;
        failOpen(late);
    });
    m_boundaryTimer.setSingleShot(true);
    m_boundaryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_boundaryTimer, &QTimer::timeout, this, &GstMediaEngine::watchBoundary);
    m_endHold.setSingleShot(true);
    m_prerollHold.setSingleShot(true);
    m_prerollHold.setInterval(100);
    connect(&m_prerollHold, &QTimer::timeout, this, &GstMediaEngine::releaseEnd);
    connect(&m_endHold, &QTimer::timeout, this, &GstMediaEngine::releaseEnd);
    m_outputRest.setSingleShot(true);
    m_outputRest.setInterval(OutputRestMs);
    connect(&m_outputRest, &QTimer::timeout, this, &GstMediaEngine::releaseOutput);
    m_lengthDeadline.setSingleShot(true);
    m_lengthDeadline.setInterval(kLengthWaitMs);
    connect(&m_lengthDeadline, &QTimer::timeout, this, [this] {
        // Without a length the progress bar and the move to the next article cannot work.
        const QString text = QStringLiteral("Cannot open %1: the length of the recording is unknown").arg(m_element);
        const bool rebuilding = std::exchange(m_rebuilding, false);
        releasePipeline();
        if (rebuilding)
            Q_EMIT playbackFailed(text);
        else
            Q_EMIT openFailed(text);
    });
}

GstMediaEngine::~GstMediaEngine()
{
    releasePipeline();
}

std::unique_ptr<IMediaEngine> GstMediaEngine::makeSibling() const
{
    return std::make_unique<GstMediaEngine>(m_openTimeoutMs);
}

// Gapless: playbin asks what comes next once it has read the open medium to its end, a moment
// before that end is heard. Handed the next article then, it plays it behind this one on the same
// sink and the same sound stream, as one continuous sound. The open medium keeps its own
// time and its own end for everyone else: the sink's pad tells when the next one reaches it, and
// from then on this one ends when the pipeline's running time reaches the start of that one.
bool GstMediaEngine::continueWith(const QString& element, std::shared_ptr<ArticleBytes> bytes, qint64 lengthMs)
{
    // At another speed the next medium would start at the recording's own: the seek that sets
    // the speed belongs to a medium, and the pipeline does not carry it over.
    if (!m_pipeline || m_phase != Phase::Open || m_ended || m_followingAtSink || m_rate != 1.0 || !bytes
        || bytes->status() != ArticleBytes::Status::Complete)
        return false;
    std::lock_guard<std::mutex> lock(m_followLock);
    if (m_drainedAlone)
        return false;
    m_following = {element, std::move(bytes), lengthMs};
    if (m_feed)
        m_feed->setEndHeld(false);  // the pipeline may ask what comes next: it is there
    return true;
}

void GstMediaEngine::dropContinuation()
{
    {
        std::lock_guard<std::mutex> lock(m_followLock);
        m_following = {};
    }
    if (std::exchange(m_continuing, false) && m_pipeline) {
        // It already sounds behind the ended medium: halted where it is, the pipeline now holds
        // another medium than the open one, which a seek or Play opens again (rebuildAt).
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_outputRest.start();
    }
}

bool GstMediaEngine::isContinuingInto(const QString& element) const
{
    return m_continuing && m_atSink.element == element;
}

void GstMediaEngine::adoptContinuation()
{
    if (!std::exchange(m_continuing, false))
        return;
    if (m_bytes)
        disconnect(m_bytes.get(), nullptr, this, nullptr);
    m_element = m_atSink.element;
    m_bytes = std::move(m_atSink.bytes);
    connect(m_bytes.get(), &ArticleBytes::changed, this, &GstMediaEngine::onBytesChanged);
    m_length = m_atSink.length;
    m_atSink = {};
    {
        std::lock_guard<std::mutex> lock(m_followLock);
        m_feed = std::exchange(m_followingFeed, {});
        if (m_following.element == m_element)
            m_following = {};
        m_handedAhead = false;
        m_drainedAlone = std::exchange(m_handedDrained, false);
    }
    m_followingAtSink = false;
    m_boundary = GST_CLOCK_TIME_NONE;
    m_failure = MediaFailure();
    m_lastPosition = 0;
    m_ended = false;
    m_brokenOff = false;
    m_mode = Mode::Playing;
    m_played = true;
    holdEndUntil(m_length);
}

void GstMediaEngine::onAboutToFinish(GstElement* playbin, gpointer selfPtr)
{
    auto* self = static_cast<GstMediaEngine*>(selfPtr);
    {
        std::lock_guard<std::mutex> lock(self->m_followLock);
        if (self->m_handedAhead) {
            // The one handed on is read to its end as well: too late to hand on the one after it.
            self->m_handedDrained = true;
            return;
        }
        if (!self->m_following.bytes) {
            self->m_drainedAlone = true;
            return;  // the medium ends as usual
        }
        self->m_queued = self->m_following;
        self->m_nextSourceFollows = true;
        self->m_handedAhead = true;
    }
    g_object_set(playbin, "uri", "appsrc://", nullptr);
}

void GstMediaEngine::onSourceSetup(GstElement*, GstElement* source, gpointer selfPtr)
{
    if (!GST_IS_APP_SRC(source))
        return;  // a local file
    auto* self = static_cast<GstMediaEngine*>(selfPtr);
    std::shared_ptr<ArticleFeed> feed;
    {
        std::lock_guard<std::mutex> lock(self->m_followLock);
        if (std::exchange(self->m_nextSourceFollows, false) && self->m_queued.bytes) {
            feed = std::make_shared<ArticleFeed>(self->m_queued.bytes);
            feed->setEndHeld(true);  // until it is adopted (see holdEndUntil)
            self->m_followingFeed = feed;
        } else {
            feed = self->m_feed;
        }
    }
    if (feed)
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
            QMetaObject::invokeMethod(
                self, [self, generation, startsAt] { self->onFollowingReachesSink(generation, startsAt); },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return GST_PAD_PROBE_OK;
}

void GstMediaEngine::onFollowingReachesSink(quint64 generation, GstClockTime startsAt)
{
    if (generation != m_generation || m_phase != Phase::Open || startsAt == GST_CLOCK_TIME_NONE)
        return;
    {
        std::lock_guard<std::mutex> lock(m_followLock);
        m_atSink = std::exchange(m_queued, {});
    }
    m_followingAtSink = true;
    m_boundary = startsAt;
    watchBoundary();
}

// Wakes up when the next medium starts to be heard: the open one has ended then.
void GstMediaEngine::watchBoundary()
{
    m_boundaryTimer.stop();
    if (!m_pipeline || !m_followingAtSink || m_ended || m_mode != Mode::Playing)
        return;
    const GstClockTime now = gst_element_get_current_running_time(m_pipeline);
    if (now == GST_CLOCK_TIME_NONE) {
        m_boundaryTimer.start(5);  // not running yet
        return;
    }
    if (now >= m_boundary) {
        reachBoundary();
        return;
    }
    m_boundaryTimer.start(int((m_boundary - now + GST_MSECOND - 1) / GST_MSECOND));
}

void GstMediaEngine::reachBoundary()
{
    m_boundaryTimer.stop();
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(m_followLock);
        wanted = m_atSink.bytes && m_following.element == m_atSink.element;
    }
    m_lastPosition = m_length;
    m_ended = true;
    m_mode = Mode::Stopped;
    m_continuing = wanted;
    if (!wanted) {
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);  // no longer the one that follows
        m_outputRest.start();
    }
    Q_EMIT ended();
}

// Opens the open medium again, where it stood and as it was (playing, paused, stopped), when
// the pipeline has moved on to the next one and something asks for this one again.
void GstMediaEngine::rebuildAt(qint64 ms)
{
    const QString element = m_element;
    std::shared_ptr<ArticleBytes> bytes = m_bytes;
    const Mode mode = m_ended ? Mode::Stopped : m_mode;
    const qint64 length = m_length;
    beginOpen(element, bytes);
    if (m_phase == Phase::Closed)
        return;  // it said why
    m_rebuilding = true;
    m_rebuildAt = qBound<qint64>(0, ms, length);
    m_rebuildMode = mode;
    m_mode = mode;
    m_length = length;
}

// The end of a medium read from memory is held back while it plays, so that the pipeline asks
// what comes next only once the player could say: a short article is read to its end within
// moments of its Open. The hold ends when a following medium is given, on a seek or a change
// of speed, and at the latest well before the sound of this one runs out.
void GstMediaEngine::holdEndUntil(qint64 remainingMs)
{
    constexpr qint64 kMargin = 700;  // the decoded sound ahead of the sink is far longer than
                                     // what the end needs to get through the pipeline
    m_endHold.start(int(qBound(qint64(0), remainingMs - kMargin, qint64(2000))));
}

void GstMediaEngine::releaseEnd()
{
    m_endHold.stop();
    m_prerollHold.stop();
    std::shared_ptr<ArticleFeed> feed;
    {
        std::lock_guard<std::mutex> lock(m_followLock);
        feed = m_feed;
    }
    if (feed)
        feed->setEndHeld(false);
}

bool GstMediaEngine::playsFromMemory() const
{
    return m_feed != nullptr && m_pipeline != nullptr;
}

void GstMediaEngine::beginOpen(const QString& element, std::shared_ptr<ArticleBytes> bytes)
{
    releasePipeline();
    m_element = element;
    m_failure = MediaFailure();
    if (bytes) {
        m_uri = QStringLiteral("appsrc://");
        m_bytes = std::move(bytes);
        connect(m_bytes.get(), &ArticleBytes::changed, this, &GstMediaEngine::onBytesChanged);
    } else if (isWebAddress(element)) {
        const QString scheme = element.section(QLatin1Char(':'), 0, 0).toLower();
        // Every read from the web goes through the site's fetcher, which keeps to its origin.
        Q_EMIT openFailed(QStringLiteral("Cannot open %1: %2").arg(element,
            scheme == QLatin1String("http") || scheme == QLatin1String("https")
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
    m_phase = Phase::AwaitingBytes;
    m_openDeadline.start(qMax(0, m_openTimeoutMs));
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
    switch (m_phase) {
    case Phase::AwaitingBytes:
        // A fetch that failed after some of the file came still plays what came (a server that
        // never says the file's length ends that way too).
        if (failed && m_bytes->size() == 0)
            failOpen(fetchFailure(*m_bytes));
        else if (m_bytes->readyToRead())
            buildPipeline();
        return;
    case Phase::Prerolling:
    case Phase::Measuring:
        if (failed && m_bytes->size() == 0) {
            failOpen(fetchFailure(*m_bytes));
            return;
        }
        break;
    case Phase::Open:
        if (failed)
            reportBrokenOff(describeMediaFailure(m_element, fetchFailure(*m_bytes)));
        break;
    case Phase::Closed:
        return;
    }
    if (m_feed)
        m_feed->pump();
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
    m_phase = Phase::Prerolling;

    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &GstMediaEngine::onBusMessage, this, nullptr);
    gst_object_unref(bus);

    if (m_bytes) {
        std::lock_guard<std::mutex> lock(m_followLock);
        m_feed = std::make_shared<ArticleFeed>(m_bytes);
        m_feed->setEndHeld(true);  // until it plays (see holdEndUntil)
        m_prerollHold.start();
    }
    g_signal_connect(m_pipeline, "source-setup", G_CALLBACK(&GstMediaEngine::onSourceSetup), this);
    g_signal_connect(m_pipeline, "about-to-finish", G_CALLBACK(&GstMediaEngine::onAboutToFinish), this);
    g_object_set(m_pipeline, "uri", m_uri.toUtf8().constData(), nullptr);
    if (GstElement* sink = makeAudioSink()) {
        if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GstMediaEngine::onSinkEvent, this, nullptr);
            gst_object_unref(pad);
        }
        g_object_set(m_pipeline, "audio-sink", sink, nullptr);
    }
    // The program never sets a volume: without playbin's own volume element, a sink that has no
    // volume of its own (the silent one) leaves nothing behind.
    guint flags = 0;
    g_object_get(m_pipeline, "flags", &flags, nullptr);
    g_object_set(m_pipeline, "flags", flags & ~guint(1u << 4), nullptr);  // GST_PLAY_FLAG_SOFT_VOLUME
    if (GstElement* filter = makeAudioFilter())
        g_object_set(m_pipeline, "audio-filter", filter, nullptr);
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_outputSince.start();
}

// A queue behind the decoder lets the parser see a couple of seconds of the stream while paused,
// so it can estimate the length of an MP3 that has no length header (constant bitrate files from
// lame); without it that length only comes after a moment of playing. Behind it, scaletempo keeps
// the voice's pitch when the speed is not 1: it stretches the decoded sound by the rate of the
// segment the speed's seek starts.
GstElement* GstMediaEngine::makeAudioFilter()
{
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    if (!queue)
        return nullptr;
    g_object_set(queue, "max-size-time", guint64(2 * GST_SECOND), "max-size-buffers", 0u, "max-size-bytes", 0u,
                 nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* tempo = gst_element_factory_make("scaletempo", nullptr);
    if (!convert || !tempo) {
        if (convert)
            gst_object_unref(gst_object_ref_sink(convert));
        if (tempo)
            gst_object_unref(gst_object_ref_sink(tempo));
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcMedia) << "scaletempo is not installed: another speed than 1 changes the voice's pitch";
        return queue;
    }
    GstElement* bin = gst_bin_new("speed");
    gst_bin_add_many(GST_BIN(bin), queue, convert, tempo, nullptr);
    gst_element_link_many(queue, convert, tempo, nullptr);
    GstPad* in = gst_element_get_static_pad(queue, "sink");
    GstPad* out = gst_element_get_static_pad(tempo, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
    gst_object_unref(in);
    gst_object_unref(out);
    return bin;
}

void GstMediaEngine::failOpen(MediaFailure failure)
{
    // What the fetch said outranks what the decoder made of the bytes that did come.
    if (m_bytes && m_bytes->status() == ArticleBytes::Status::Failed && !failure.timedOut)
        failure = fetchFailure(*m_bytes);
    failure.timeoutMs = failure.timeoutMs ? failure.timeoutMs : m_openTimeoutMs;
    const QString text = describeMediaFailure(m_element, failure);
    const bool rebuilding = std::exchange(m_rebuilding, false);
    releasePipeline();
    if (rebuilding)
        Q_EMIT playbackFailed(text);  // the medium was open: it breaks off, and is closed
    else
        Q_EMIT openFailed(text);
}

void GstMediaEngine::onPrerolled()
{
    gint nAudio = 0, nVideo = 0;
    g_object_get(m_pipeline, "n-audio", &nAudio, "n-video", &nVideo, nullptr);
    m_hasVideo = nVideo > 0;
    if (nAudio + nVideo == 0) {
        m_failure.domain = GST_STREAM_ERROR;  // nothing playable in it
        m_failure.code = GST_STREAM_ERROR_WRONG_TYPE;
        failOpen(m_failure);
        return;
    }
    m_phase = Phase::Measuring;
    m_lengthDeadline.start();
    tryLength();
}

void GstMediaEngine::tryLength()
{
    gint64 ns = -1;
    if (m_phase == Phase::Measuring && gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
        adoptMedium(qint64(ns / GST_MSECOND));
}

void GstMediaEngine::adoptMedium(qint64 lengthMs)
{
    m_prerollHold.stop();
    m_openDeadline.stop();
    m_lengthDeadline.stop();
    m_length = lengthMs;
    m_lastPosition = 0;
    m_ended = false;
    m_seeking = false;
    m_brokenOff = false;
    m_played = false;
    m_playOnPreroll = false;
    m_mode = Mode::Stopped;
    m_phase = Phase::Open;
    if (std::exchange(m_rebuilding, false)) {
        // Opened again where it stood, in the state it was in; nobody is told, nothing changed.
        seek(m_rebuildAt);
        if (m_rebuildMode == Mode::Playing)
            play();
        else {
            m_mode = m_rebuildMode;
            m_outputRest.start();
        }
        return;
    }
    // The speed is the rate of the playing segment: a new medium starts its first segment at it.
    if (m_rate != 1.0)
        seekAt(0);
    // A medium opened and not played at once (one opened ahead) lets its sound output go.
    m_outputRest.start();
    Q_EMIT opened();
    // The start came, then the data stopped (a connection cut early): what came still plays.
    if (m_phase == Phase::Open && m_bytes && m_bytes->status() == ArticleBytes::Status::Failed)
        reportBrokenOff(describeMediaFailure(m_element, fetchFailure(*m_bytes)));
}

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
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(msg) != GST_OBJECT(m_pipeline))
            break;
        m_seeking = false;
        if (m_phase == Phase::Prerolling)
            onPrerolled();
        else if (std::exchange(m_playOnPreroll, false) && m_phase == Phase::Open && m_mode == Mode::Playing && !m_ended) {
            gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
            watchBoundary();
        }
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
        if (m_phase == Phase::Prerolling || m_phase == Phase::Measuring) {
            takeError(msg, m_failure);
            failOpen(m_failure);
        } else if (m_phase == Phase::Open) {
            MediaFailure failure;
            takeError(msg, failure);
            QString why = describeMediaFailure(m_element, failure);
            reportBrokenOff(why);
            // The pipeline is of no more use: the medium ends where it stands.
            if (!m_ended) {
                m_lastPosition = position();
                markEnded();
                Q_EMIT ended();
            }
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
}

void GstMediaEngine::reportBrokenOff(const QString& sentence)
{
    if (m_brokenOff)
        return;  // one failure, one report: what follows it is the same failure
    m_brokenOff = true;
    const QString prefix = QStringLiteral("Cannot open %1: ").arg(m_element);
    QString why = sentence;
    if (why.startsWith(prefix))
        why.remove(0, prefix.size());
    qCWarning(lcMedia).noquote() << QStringLiteral("Playback of %1 broke off: %2").arg(m_element, why);
    Q_EMIT playbackFailed(why);
}

void GstMediaEngine::releasePipeline()
{
    m_openDeadline.stop();
    m_lengthDeadline.stop();
    if (m_pipeline) {
        // NULL stops the streaming threads before we let go. Nothing here waits on the network:
        // the bytes come from the fetcher, and a source still waiting for them gives up at once.
        GstBus* bus = gst_element_get_bus(m_pipeline);
        if (m_outputReleased) {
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
    if (m_bytes)
        disconnect(m_bytes.get(), nullptr, this, nullptr);
    m_bytes.reset();
    m_phase = Phase::Closed;
    m_mode = Mode::NotOpen;
    m_length = 0;
    m_lastPosition = 0;
    m_hasVideo = false;
    m_ended = false;
    m_brokenOff = false;
    m_seeking = false;
    m_played = false;
    m_playOnPreroll = false;
    {
        std::lock_guard<std::mutex> lock(m_followLock);
        m_feed.reset();
        m_following = {};
        m_queued = {};
        m_nextSourceFollows = false;
        m_followingFeed.reset();
        m_drainedAlone = false;
        m_handedAhead = false;
        m_handedDrained = false;
    }
    m_sinkGroup = 0;
    m_newGroupAtSink = false;
    m_followingAtSink = false;
    m_atSink = {};
    m_boundary = GST_CLOCK_TIME_NONE;
    m_boundaryTimer.stop();
    m_continuing = false;
    m_outputRest.stop();
    m_outputReleased = false;
    m_endHold.stop();
    m_prerollHold.stop();
}

void GstMediaEngine::close()
{
    m_rebuilding = false;
    releasePipeline();
}

void GstMediaEngine::markEnded()
{
    m_ended = true;
    m_mode = Mode::Stopped;
    m_boundaryTimer.stop();
    // Stopped at the end: a later seek must not start the sound again by itself.
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_outputRest.start();
}

void GstMediaEngine::play()
{
    if (m_rebuilding) {
        m_rebuildMode = Mode::Playing;
        return;
    }
    if (!m_pipeline || m_phase != Phase::Open || m_ended)
        return;  // at the end there is nothing left to play until a seek
    m_mode = Mode::Playing;
    m_outputRest.stop();
    if (!m_played)
        holdEndUntil(m_length - m_lastPosition);
    const bool stale = !std::exchange(m_played, true) && m_outputSince.elapsed() > kStaleOutputMs;
    if ((stale || m_outputReleased) && restartOutput()) {
        // Playing starts once the new output holds the first samples: started before, the sink
        // would count them late and drop them, and the article's first syllable with them.
        m_playOnPreroll = true;
        return;
    }
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    watchBoundary();
}

// A sound server's stream counts its time from when it was made, not from when it first plays:
// a pipeline that waited paused since its preroll (opened ahead, or one whose length came late)
// would be heard that much later, after as much silence. Heard through a null sink: an article
// opened 1.4 s ahead began 1.4 s after its Play. A new stream, and the first samples prerolled
// again from memory, cost a few milliseconds.
bool GstMediaEngine::restartOutput()
{
    GstElement* sink = soundSink();
    if (!sink)
        return false;  // a sink without a sound stream (the silent one) starts on time anyway
    gst_element_set_state(sink, GST_STATE_READY);
    gst_object_unref(sink);
    m_outputReleased = true;
    return seekAt(m_lastPosition);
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
// new stream and prerolls it again from where the medium stands (restoreOutput).
void GstMediaEngine::releaseOutput()
{
    // Halted in the moment before the next medium is heard, the sink already holds that one: a
    // new output would be prerolled from it. Such a pause keeps its (corked) stream.
    if (!m_pipeline || m_phase != Phase::Open || m_mode == Mode::Playing || m_continuing
        || (m_followingAtSink && !m_ended) || m_outputReleased)
        return;
    if (m_seeking) {
        m_outputRest.start();  // once the seek has prerolled
        return;
    }
    GstElement* sink = soundSink();
    if (!sink)
        return;
    gst_element_set_locked_state(sink, TRUE);
    gst_element_set_state(sink, GST_STATE_READY);
    gst_object_unref(sink);
    m_outputReleased = true;
}

void GstMediaEngine::restoreOutput()
{
    if (!std::exchange(m_outputReleased, false))
        return;
    if (GstElement* sink = soundSink()) {
        gst_element_set_locked_state(sink, FALSE);
        gst_element_sync_state_with_parent(sink);
        gst_object_unref(sink);
    }
}

void GstMediaEngine::stop()
{
    if (m_rebuilding) {
        m_rebuildMode = Mode::Stopped;
        return;
    }
    if (!m_pipeline || m_phase != Phase::Open)
        return;
    if (!m_ended)
        m_lastPosition = position();
    m_mode = Mode::Stopped;
    m_playOnPreroll = false;
    // Already halted at the end (the progress tick stops an ended medium every time), or the
    // next medium already plays behind it.
    if (m_ended)
        return;
    m_boundaryTimer.stop();
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_outputRest.start();
}

void GstMediaEngine::pause()
{
    if (m_rebuilding) {
        if (m_rebuildMode == Mode::Playing)
            m_rebuildMode = Mode::Paused;
        return;
    }
    stop();
    if (m_pipeline && !m_ended)
        m_mode = Mode::Paused;
}

void GstMediaEngine::resume()
{
    if (m_rebuilding) {
        if (m_rebuildMode == Mode::Paused)
            m_rebuildMode = Mode::Playing;
        return;
    }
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
    if (m_rebuilding)
        return m_rebuildAt;
    if (!m_pipeline || m_phase != Phase::Open)
        return 0;
    if (m_ended)
        return m_length;
    if (m_mode != Mode::Playing || m_seeking)
        return m_lastPosition;  // halted, or on its way to where it was sought to
    if (m_followingAtSink) {
        // The sink already holds the next medium and tells its time: this one's is what is left
        // of it until the next is heard.
        const GstClockTime now = gst_element_get_current_running_time(m_pipeline);
        if (now != GST_CLOCK_TIME_NONE) {
            const qint64 left = m_boundary > now ? qint64((m_boundary - now) / GST_MSECOND) : 0;
            m_lastPosition = qBound(m_lastPosition, m_length - left, qMax<qint64>(0, m_length - 1));
        }
        return m_lastPosition;
    }
    // Only the end of the stream makes the position equal to the length: an estimated length
    // can be a little short, and the reading sequence moves on as soon as they are equal.
    gint64 ns = -1;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0)
        m_lastPosition = qBound<qint64>(0, qint64(ns / GST_MSECOND), qMax<qint64>(0, m_length - 1));
    return m_lastPosition;
}

void GstMediaEngine::seek(qint64 ms)
{
    if (m_rebuilding) {
        m_rebuildAt = qBound<qint64>(0, ms, m_length);
        return;
    }
    if (!m_pipeline || m_phase != Phase::Open)
        return;
    ms = qBound<qint64>(0, ms, m_length);
    if (m_followingAtSink) {
        // The pipeline already plays the next medium: a seek there would move in that one.
        rebuildAt(ms);
        return;
    }
    releaseEnd();  // what is left may now be shorter than the hold
    if (!seekAt(ms))
        return;  // not seekable: it stays where it is
    m_ended = false;
    if (ms >= m_length)
        markEnded();
}

bool GstMediaEngine::seekAt(qint64 ms)
{
    restoreOutput();  // a sink without its stream cannot take the seek
    {
        // The pipeline asks again what comes next once it has played up to its end.
        // A flushing seek also drops whatever was handed on and has not reached the sink.
        std::lock_guard<std::mutex> lock(m_followLock);
        m_drainedAlone = false;
        m_handedAhead = false;
        m_handedDrained = false;
        m_queued = {};
        m_nextSourceFollows = false;
    }
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, ms * GST_MSECOND,
                          GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
        return false;
    // Until the flushing seek completes the pipeline cannot tell its position; until then it
    // is where it was sent.
    m_seeking = true;
    m_lastPosition = ms;
    if (m_mode != Mode::Playing)
        m_outputRest.start();  // a seek while halted made the output again
    return true;
}

void GstMediaEngine::setRate(double rate)
{
    if (!(rate > 0) || rate == m_rate)
        return;
    m_rate = rate;
    // An Open under way takes the speed when it is done; an ended medium when it is sought again
    // (Play at the end starts over with a seek).
    if (!m_pipeline || m_phase != Phase::Open || m_ended)
        return;
    {
        // What would follow is played at the speed of its own first segment: none follows now.
        std::lock_guard<std::mutex> lock(m_followLock);
        m_following = {};
    }
    releaseEnd();
    if (m_followingAtSink) {
        rebuildAt(position());
        return;
    }
    // The new rate starts a new segment from where the reading is: playing or paused, it stays
    // in that state.
    seekAt(position());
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
