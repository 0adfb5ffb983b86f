#include "common/AudioOutput.h"

#include "common/Log.h"

#include <QByteArray>

namespace {

// MP3 decoding. The files news sites publish are mostly encoded by LAME, and with many of them
// (LAME 3.100, 22050 Hz mono at 64 kbit/s for one) GStreamer 1.22's mpg123audiodec prints
// "gst_audio_decoder_allocate_output_buffer: assertion 'size > 0' failed" once per file on the
// terminal. libav's avdec_mp3 opens, plays and seeks the same files without a word, and the demo
// site's articles alike. Both decoders come with rank marginal and decodebin breaks the tie by
// name, so without a choice here the decoder would depend on which plugin packages happen to be
// installed. (avdec_mp3 rather than its sibling avdec_mp3float only because it is the one tested.)
// Without gstreamer1.0-libav the program still plays, through mpg123audiodec.
void chooseMp3Decoder()
{
    GstPluginFeature* decoder = gst_registry_lookup_feature(gst_registry_get(), "avdec_mp3");
    if (!decoder) {
        qCInfo(lcSound) << "avdec_mp3 not found (gstreamer1.0-libav): MP3s are decoded by mpg123audiodec";
        return;
    }
    gst_plugin_feature_set_rank(decoder, GST_RANK_PRIMARY);
    gst_object_unref(decoder);
}

}  // namespace

void ensureGstInit()
{
    static const bool initialised = [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        chooseMp3Decoder();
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
