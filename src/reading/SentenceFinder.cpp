/*
 * Runs a queue of articles through a decoder, one at a time, and keeps where their sentences
 * start. Addresses enter through the fetcher's settled signal or find(); startNext() builds a
 * pipeline for the first one that has bytes, and finishJob() stores the result, emits found() and
 * goes on to the next. The pipeline's streaming threads touch the Job but leave the queue and the
 * results to the finder's own thread, so the end of a decode reaches finishJob() as a queued call
 * carrying the job's serial.
 */
#include "reading/SentenceFinder.h"

#include "common/AudioOutput.h"
#include "common/Log.h"
#include "reading/ArticleFetcher.h"
#include "reading/PauseDetector.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
constexpr gsize kChunk = 64 * 1024;

// The decoder's own delay and the way each encoder pads are the same here as in the pipeline
// that plays: decodebin picks the decoder playbin picks, so the starts fall where they are heard.
constexpr char kPipeline[] = "appsrc name=src format=bytes ! decodebin ! audioconvert"
                             " ! audio/x-raw,format=S16LE,channels=1,layout=interleaved"
                             " ! appsink name=sink sync=false enable-last-sample=false";

// GStreamer calls this once the last buffer sharing the memory is gone, which may be on a
// streaming thread.
void deleteBytes(gpointer held)
{
    delete static_cast<QByteArray*>(held);
}
}  // namespace

// One article being looked at. Its pipeline's threads write the detector until the pipeline is
// set to NULL; the GUI thread reads it only after that.
struct SentenceFinder::Job {
    SentenceFinder* owner = nullptr;
    // Tells this job from the others, so that a queued end arriving after its job is over does not
    // finish the one that followed.
    quint64 serial = 0;
    QString address;
    GstElement* pipeline = nullptr;
    std::unique_ptr<PauseDetector> detector;

    ~Job()
    {
        if (!pipeline)
            return;
        // Must come before the members are destroyed and the handler is removed, since the
        // streaming threads use this Job through a plain pointer.
        gst_element_set_state(pipeline, GST_STATE_NULL);  // its threads stop here
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
    }

    // Streaming thread: the samples as they come out of the decoder.
    static GstFlowReturn onSample(GstAppSink* sink, gpointer self)
    {
        auto* job = static_cast<Job*>(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        // There is no sample to pull once the sink has reached its end or is being stopped.
        if (!sample)
            return GST_FLOW_EOS;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        // The rate is known only from the caps of decoded data, so the detector is made with the
        // first sample. That buffer's timestamp becomes its origin: 25000000 ns gives 25 ms. Later
        // buffers are simply counted on from there.
        if (!job->detector) {
            int rate = 0;
            if (GstCaps* caps = gst_sample_get_caps(sample))
                gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
            const qint64 firstMs = buffer && GST_BUFFER_PTS_IS_VALID(buffer) ? qint64(GST_BUFFER_PTS(buffer) / GST_MSECOND) : 0;
            job->detector = std::make_unique<PauseDetector>(rate, firstMs);
        }
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // Two bytes make one mono sample, so a buffer of 4608 bytes feeds 2304 samples.
            job->detector->feed(reinterpret_cast<const qint16*>(map.data), qsizetype(map.size / 2));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Streaming threads: the end, an error, and each new thread of the pipeline, which gives way
    // to the threads of the article being heard.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer self)
    {
        auto* job = static_cast<Job*>(self);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_ERROR: {
            const bool whole = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
            if (!whole) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                qCDebug(lcMedia) << "sentences of" << job->address << "not found to the end:" << (error ? error->message : "");
                g_clear_error(&error);
            }
            // Owner and serial are copied because the job may be gone when the call runs. The call
            // is queued because finishJob() sets the pipeline to NULL, which waits for the
            // streaming threads and so must not happen on one of them.
            SentenceFinder* owner = job->owner;
            const quint64 serial = job->serial;
            QMetaObject::invokeMethod(owner, [owner, serial, whole] { owner->finishJob(serial, whole); }, Qt::QueuedConnection);
            break;
        }
        // On Linux a nice value belongs to a single thread, so passing the thread id lowers this
        // one and not the whole program.
        case GST_MESSAGE_STREAM_STATUS: {
            GstStreamStatusType type;
            GstElement* element = nullptr;
            gst_message_parse_stream_status(message, &type, &element);
#ifdef Q_OS_LINUX
            // Posted by the new thread itself, as it begins.
            if (type == GST_STREAM_STATUS_TYPE_ENTER)
                setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
            break;
        }
        default:
            break;
        }
        // A sync handler that drops a message has to release it itself; dropping also keeps
        // messages from piling up on a bus that nobody reads.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
};

SentenceFinder::SentenceFinder(QObject* parent) : QObject(parent)
{
    m_giveUp.setSingleShot(true);
    m_giveUp.setInterval(kGiveUpMs);
    connect(&m_giveUp, &QTimer::timeout, this, [this] {
        if (m_job)
            finishJob(m_job->serial, false);
    });
}

// Defined here, where Job is a complete type, as the unique_ptr needs that to delete it.
SentenceFinder::~SentenceFinder() = default;

void SentenceFinder::listenTo(ArticleFetcher* fetcher)
{
    if (m_fetcher)
        disconnect(m_fetcher, nullptr, this, nullptr);
    m_fetcher = fetcher;
    // Addresses queued for the previous fetcher have no bytes of their own and are dropped; those
    // handed over through find() keep their turn.
    m_waiting.removeIf([this](const QString& address) { return !m_given.contains(address); });
    if (!fetcher)
        return;
    connect(fetcher, &ArticleFetcher::settled, this, [this](const QString& address, ArticleFetcher::State state) {
        if (state != ArticleFetcher::State::Complete || m_found.value(address).whole || m_waiting.contains(address)
            || (m_job && m_job->address == address))
            return;
        m_waiting << address;
        startNext();
    });
}

void SentenceFinder::find(const QString& address, const QByteArray& bytes)
{
    // Starts found only in part do not count as found, so such an article may be decoded again.
    if (m_found.value(address).whole || bytes.isEmpty())
        return;
    m_given.insert(address, bytes);
    if (!m_waiting.contains(address))
        m_waiting << address;
    startNext();
}

void SentenceFinder::setStarts(const QString& address, const SentenceStarts& starts)
{
    keep(address, starts);
}

void SentenceFinder::keep(const QString& address, const SentenceStarts& starts)
{
    // Taking the address out first keeps it in the order list just once and makes it the newest.
    // With 64 kept, a new address pushes out the oldest one.
    m_foundOrder.removeAll(address);
    m_foundOrder << address;
    m_found.insert(address, starts);
    while (m_foundOrder.size() > kKept)
        m_found.remove(m_foundOrder.takeFirst());
}

void SentenceFinder::startNext()
{
    while (!m_job && !m_waiting.isEmpty()) {
        const QString address = m_waiting.takeFirst();
        // The copy is taken only now: one that waits here holds no memory of its own.
        QByteArray bytes = m_given.take(address);
        // Bytes given to find() are used before the fetcher's copy. If neither has any, the
        // address leaves the queue without a result.
        if (bytes.isEmpty() && m_fetcher)
            bytes = m_fetcher->copy(address);
        if (bytes.isEmpty() || m_found.value(address).whole)
            continue;

        ensureGstInit();
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(kPipeline, &error);
        if (!pipeline || error) {
            qCWarning(lcMedia) << "cannot look for sentences:" << (error ? error->message : "no pipeline");
            g_clear_error(&error);
            if (pipeline)
                gst_object_unref(pipeline);
            return;
        }
        auto job = std::make_unique<Job>();
        job->owner = this;
        job->serial = ++m_serial;
        job->address = address;
        job->pipeline = pipeline;

        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, &Job::onBusMessage, job.get(), nullptr);
        gst_object_unref(bus);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Job::onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, job.get(), nullptr);
        gst_object_unref(sink);

        // The whole file, in chunks that share its memory: nothing of it is copied.
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        auto* source = GST_APP_SRC(src);
        gst_app_src_set_size(source, bytes.size());
        // This QByteArray shares the data and keeps it alive for the buffers wrapped around it,
        // however soon `bytes` goes out of scope.
        auto* held = new QByteArray(bytes);
        GstBuffer* whole = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<char*>(held->constData()),
                                                       gsize(held->size()), 0, gsize(held->size()), held, &deleteBytes);
        // A file of 150000 bytes goes in as chunks of 65536, 65536 and 18928. Each push hands the
        // chunk over to the source, so it is not released here.
        for (gsize offset = 0; offset < gsize(bytes.size()); offset += kChunk) {
            const gsize size = std::min(kChunk, gsize(bytes.size()) - offset);
            GstBuffer* chunk = gst_buffer_copy_region(whole, GST_BUFFER_COPY_MEMORY, offset, size);
            GST_BUFFER_OFFSET(chunk) = offset;
            gst_app_src_push_buffer(source, chunk);
        }
        gst_buffer_unref(whole);
        gst_app_src_end_of_stream(source);
        gst_object_unref(src);

        // The job has to be in place before the pipeline starts, because finishJob() ignores a
        // serial that is not the current job's.
        m_job = std::move(job);
        m_giveUp.start();
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            finishJob(m_job->serial, false);
            continue;
        }
    }
}

void SentenceFinder::finishJob(quint64 serial, bool whole)
{
    if (!m_job || m_job->serial != serial)
        return;
    m_giveUp.stop();
    // Emptying m_job first lets a slot of found() call find() and start a new job at once; the
    // startNext() at the end then finds one running and does nothing.
    std::unique_ptr<Job> job = std::move(m_job);
    const QString address = job->address;
    gst_element_set_state(job->pipeline, GST_STATE_NULL);  // its threads have stopped: the detector is ours
    SentenceStarts starts;
    if (job->detector) {
        starts.ms = job->detector->starts();
        starts.knownToMs = job->detector->fedToMs();
    }
    // After an error or a timeout the starts reach only as far as knownToMs; without a single
    // decoded sample there are none, yet the entry is still kept and found() emitted.
    starts.whole = whole;
    job.reset();
    keep(address, starts);
    qCDebug(lcMedia) << "sentences of" << address << "begin at" << starts.ms << (whole ? "(whole)" : "(in part)");
    Q_EMIT found(address);
    startNext();
}
