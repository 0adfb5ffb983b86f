#include "common/AudioOutput.h"

#include "common/Log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

void ensureGstInit()
{
    static const bool initialised = [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
}

bool soundDeviceAvailable()
{
    static const bool available = [] {
        ensureGstInit();
        GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr);
        if (!probe) {
            qCWarning(lcSound) << "no autoaudiosink: is gstreamer1.0-plugins-good installed?";
            return false;
        }
        bool real = false;
        if (gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            real = true;
            GstIterator* it = gst_bin_iterate_elements(GST_BIN(probe));
            GValue item = G_VALUE_INIT;
            while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
                auto* child = GST_ELEMENT(g_value_get_object(&item));
                GstElementFactory* factory = gst_element_get_factory(child);
                if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "fakesink") == 0)
                    real = false;
                g_value_reset(&item);
            }
            g_value_unset(&item);
            gst_iterator_free(it);
        }
        gst_element_set_state(probe, GST_STATE_NULL);
        gst_object_unref(probe);
        if (!real)
            qCInfo(lcSound) << "No sound device found: playback continues silently.";
        return real;
    }();
    return available;
}

namespace {

void keepRealTime(GstElement* sink)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
}

}  // namespace

GstElement* makeAudioSink()
{
    ensureGstInit();
    const QByteArray wanted = qgetenv("TELLORA_AUDIO_SINK").trimmed();
    if (!wanted.isEmpty()) {
        GError* error = nullptr;
        GstElement* sink = gst_parse_launch(wanted.constData(), &error);
        if (error) {
            static bool said = false;
            if (!said) {
                said = true;
                qCWarning(lcSound).noquote() << QStringLiteral("TELLORA_AUDIO_SINK \"%1\" not usable: %2")
                                                    .arg(QString::fromLocal8Bit(wanted), QString::fromUtf8(error->message));
            }
            g_error_free(error);
            if (sink)
                gst_object_unref(sink);
            return nullptr;
        }
        // A fake sink would otherwise run as fast as it can.
        if (sink && !GST_IS_BIN(sink) && !wanted.contains("sync="))
            keepRealTime(sink);
        return sink;
    }
    if (soundDeviceAvailable()) {
        if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr))
            return sink;
    }
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink)
        keepRealTime(sink);
    return sink;
}

namespace {

constexpr int kRestAfterMs = 30000;

struct Silence {
    GstElement* pipeline = nullptr;
    QTimer* rest = nullptr;

    void stop()
    {
        if (!pipeline)
            return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
        qCDebug(lcSound) << "audio output left to rest";
    }
};

Silence& silence()
{
    static Silence s;
    return s;
}

}  // namespace

void keepAudioOutputAwake()
{
    Silence& s = silence();
    if (s.rest)
        s.rest->stop();
    if (s.pipeline || !QCoreApplication::instance())
        return;
    if (!qEnvironmentVariableIsEmpty("TELLORA_AUDIO_SINK") || !soundDeviceAvailable())
        return;
    GstElement* pipeline = gst_pipeline_new("keep-awake");
    GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!pipeline || !source || !convert || !sink) {
        for (GstElement* e : {pipeline, source, convert, sink})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return;
    }
    g_object_set(source, "wave", 4 /* silence */, "is-live", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, sink, nullptr);
    gst_object_ref_sink(pipeline);
    if (!gst_element_link_many(source, convert, sink, nullptr)
        || gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        qCDebug(lcSound) << "could not keep the audio output awake";
        return;
    }
    s.pipeline = pipeline;
    qCDebug(lcSound) << "audio output kept awake";
    if (!s.rest) {
        s.rest = new QTimer(QCoreApplication::instance());
        s.rest->setSingleShot(true);
        s.rest->setInterval(kRestAfterMs);
        QObject::connect(s.rest, &QTimer::timeout, [] { silence().stop(); });
        // The silence ends with the program, before GStreamer and the sound server connection go.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            silence().stop();
        });
    }
}

void letAudioOutputRest()
{
    Silence& s = silence();
    if (s.pipeline && s.rest)
        s.rest->start();
}
