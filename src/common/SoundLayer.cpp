/*
 * Turns a request for a system sound into a short-lived GStreamer pipeline. play() maps the name
 * to a bundled WAV, takes its bytes from a cache and streams them from memory through parsing,
 * conversion and resampling into the sink. Each running pipeline has a heap-allocated Playing
 * record in a deque, and finish() is the one place that tears it down: at end of stream, on an
 * error, on a failed start, to make room, or on destruction. End of stream and errors arrive
 * through a GLib bus watch, so they are handled only while the main loop runs.
 */
#include "common/SoundLayer.h"

#include "common/AudioOutput.h"
#include "common/Log.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <gio/gio.h>
#include <gst/gst.h>

#include <deque>

namespace {

// play() makes room before it adds: with two running, the oldest is finished, one is left, and the
// new sound makes two again.
constexpr std::size_t kMaxPlaying = 2;

}  // namespace

QString bundledSoundFor(const QString& fileName)
{
    if (fileName.compare(kNavigationStartSound, Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/sounds/navigation_start.wav");
    if (fileName.compare(kLogOffSound, Qt::CaseInsensitive) == 0)
        return QStringLiteral(":/sounds/log_off.wav");
    return QString();
}

namespace {
// One sound on its way: its pipeline and the bus watch that ends it.
struct Playing {
    // The bus callback receives only this record, so it needs the way back to the owner's
    // finish().
    GstSoundPlayer::Impl* owner = nullptr;
    GstElement* pipeline = nullptr;
    // GLib source id; 0 means finish() has no watch to remove.
    guint watch = 0;
};
}  // namespace

struct GstSoundPlayer::Impl {
    std::deque<Playing*> playing;  // oldest first
    QHash<QString, QByteArray> wavCache;

    ~Impl()
    {
        // finish() erases the record from the deque, so the front is a new one each time round.
        while (!playing.empty())
            finish(playing.front());
    }

    // Stops a pipeline and forgets it.
    void finish(Playing* p)
    {
        // The watch holds p as its callback data, so it has to go before p is deleted.
        if (p->watch)
            g_source_remove(p->watch);
        // GStreamer requires an element to be in the NULL state before its last reference is
        // dropped.
        gst_element_set_state(p->pipeline, GST_STATE_NULL);
        gst_object_unref(p->pipeline);
        std::erase(playing, p);
        delete p;
    }

    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* p = static_cast<Playing*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            qCWarning(lcSound).noquote() << "sound stopped:" << (error ? QString::fromUtf8(error->message) : QString());
            if (error)
                g_error_free(error);
            // Returning FALSE removes the watch, so finish() must not remove it too. finish() also
            // deletes p, which cannot be used afterwards.
            p->watch = 0;
            p->owner->finish(p);
            return FALSE;
        }
        case GST_MESSAGE_EOS:
            p->watch = 0;  // returning FALSE below removes it
            p->owner->finish(p);
            return FALSE;
        default:
            return TRUE;
        }
    }

    const QByteArray& wavBytes(const QString& resource)
    {
        auto it = wavCache.find(resource);
        if (it == wavCache.end()) {
            QFile file(resource);
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            // A failed read is stored as well, as empty bytes, so the resource is not opened
            // again.
            it = wavCache.insert(resource, bytes);
        }
        return *it;
    }

    void play(const QString& fileName)
    {
        const QString resource = bundledSoundFor(fileName);
        if (resource.isEmpty()) {
            qCDebug(lcSound).noquote() << "no sound for" << fileName;
            return;
        }
        const QByteArray& wav = wavBytes(resource);
        if (wav.isEmpty()) {
            qCWarning(lcSound).noquote() << "bundled sound missing:" << resource;
            return;
        }

        ensureGstInit();
        GstElement* sink = makeAudioSink();
        if (!sink) {
            qCDebug(lcSound).noquote() << "no usable sound output; not playing" << resource;
            return;
        }
        GstElement* pipeline = gst_pipeline_new(nullptr);
        GstElement* src = gst_element_factory_make("giostreamsrc", nullptr);
        GstElement* parse = gst_element_factory_make("wavparse", nullptr);
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        if (!pipeline || !src || !parse || !convert || !resample) {
            // The new elements still have floating references; sinking each one first turns that
            // into a real reference, which the unref then releases.
            for (GstElement* e : {pipeline, src, parse, convert, resample, sink})
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            qCWarning(lcSound) << "cannot build a sound pipeline: a GStreamer plugin is missing";
            return;
        }
        // The bin takes ownership of the elements, so from here on releasing the pipeline releases
        // them too.
        gst_bin_add_many(GST_BIN(pipeline), src, parse, convert, resample, sink, nullptr);
        if (!gst_element_link_many(src, parse, convert, resample, sink, nullptr)) {
            qCWarning(lcSound) << "cannot link the sound pipeline";
            gst_object_unref(pipeline);
            return;
        }
        // g_bytes_new copies the samples, so the stream does not depend on the cache entry staying
        // in place.
        GBytes* bytes = g_bytes_new(wav.constData(), static_cast<gsize>(wav.size()));
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        g_object_set(src, "stream", stream, nullptr);
        g_object_unref(stream);
        g_bytes_unref(bytes);

        // Room for the new sound: the oldest one gives way.
        while (playing.size() >= kMaxPlaying)
            finish(playing.front());

        auto* p = new Playing{this, pipeline, 0};
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
        p->watch = gst_bus_add_watch(bus, &Impl::onBusMessage, p);
        gst_object_unref(bus);
        // Listed before it starts, so that a failed start can go through finish() like any other
        // ending.
        playing.push_back(p);
        qCDebug(lcSound).noquote() << "playing" << resource;
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            qCWarning(lcSound).noquote() << "cannot start" << resource;
            finish(p);
        }
    }
};

GstSoundPlayer::GstSoundPlayer() : d(std::make_unique<Impl>()) {}

GstSoundPlayer::~GstSoundPlayer() = default;

void GstSoundPlayer::playSoundAsync(const QString& fileName)
{
    // A sound is only an acknowledgement: whatever goes wrong, the caller goes on.
    try {
        d->play(fileName);
    } catch (...) {
    }
}

int GstSoundPlayer::playingCount() const
{
    return static_cast<int>(d->playing.size());
}

std::unique_ptr<ISoundPlayer> makeDefaultSoundPlayer()
{
    return std::make_unique<GstSoundPlayer>();
}
