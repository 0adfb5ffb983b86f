#include "reading/GstPipelineParts.h"

#include "common/Log.h"
#include "reading/ArticleBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gst/audio/gstaudiobasesink.h>
#include <gst/pbutils/missing-plugins.h>

#include <initializer_list>
#include <utility>

QString fromGChar(const gchar* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

bool hasScheme(const QString& element)
{
    static const QRegularExpression schemeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return schemeRe.match(element).hasMatch();
}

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
    // On success the string is ours to free; on null the error, where one was set, is ours
    // instead.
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
        // The value holds a reference to the element just looked at; resetting it gives that back
        // and readies the value for the next round.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// A queue behind the decoder lets the parser see a couple of seconds of the stream while paused,
// so it can estimate the length of an MP3 that has no length header (constant bitrate files from
// lame); without it that length only comes after a moment of playing. Behind it, scaletempo keeps
// the voice's pitch when the speed is not 1: it stretches the decoded sound by the rate of the
// segment the speed's seek starts.
GstElement* makeAudioFilter()
{
    GstElement* queue = gst_element_factory_make("queue", "ahead");
    if (!queue)
        return nullptr;
    // Zero switches off the limits on buffers and bytes, so two seconds of sound alone decide when
    // the queue is full.
    g_object_set(queue, "max-size-time", guint64(2 * GST_SECOND), "max-size-buffers", 0u, "max-size-bytes", 0u,
                 nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* tempo = gst_element_factory_make("scaletempo", nullptr);
    if (!convert || !tempo) {
        // Either one may have been made without the other. New elements are floating, so the
        // reference is sunk first and then dropped, which frees the element.
        if (convert)
            gst_object_unref(gst_object_ref_sink(convert));
        if (tempo)
            gst_object_unref(gst_object_ref_sink(tempo));
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcMedia) << "scaletempo is not installed: another speed than 1 changes the voice's pitch";
        // The caller may therefore get a bare queue instead of a bin, and has to find "ahead" in
        // both cases.
        return queue;
    }
    GstElement* bin = gst_bin_new("speed");
    // The bin takes over the three floating references; from here they live and die with it.
    gst_bin_add_many(GST_BIN(bin), queue, convert, tempo, nullptr);
    gst_element_link_many(queue, convert, tempo, nullptr);
    GstPad* in = gst_element_get_static_pad(queue, "sink");
    GstPad* out = gst_element_get_static_pad(tempo, "src");
    // Ghost pads make the queue's input and the tempo's output the bin's own pads, so playbin can
    // link the bin like a single element.
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
    gst_object_unref(in);
    gst_object_unref(out);
    return bin;
}

// The loudness is set right in front of the sink: playbin's own queue, about a second long, lies
// between its audio filter and its sink, and a change made in the filter would be heard that much
// later. It is made in floating point, so that a sample made louder than full scale is still whole
// when the limiter takes it: a compressor without attack or release, which above a threshold lets
// through only a part of what lies above it, just enough that the loudest sample the recording can
// hold stays below full scale at the volume set.
namespace {
constexpr double kLimitThreshold = 0.7;
constexpr double kLimitCeiling = 0.95;
}  // namespace

GstElement* withLoudness(GstElement* sink)
{
    GstElement* toFloat = gst_element_factory_make("audioconvert", nullptr);
    GstElement* floats = gst_element_factory_make("capsfilter", nullptr);
    GstElement* level = gst_element_factory_make("volume", "level");
    GstElement* limit = gst_element_factory_make("audiodynamic", "limit");
    GstElement* back = gst_element_factory_make("audioconvert", nullptr);
    if (!toFloat || !floats || !level || !limit || !back) {
        for (GstElement* e : {toFloat, floats, level, limit, back})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        static bool told = false;
        if (!std::exchange(told, true))
            qCWarning(lcMedia) << "volume or audiodynamic is not installed: the volume cannot be changed";
        return sink;
    }
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE");
    g_object_set(floats, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(limit, "mode", 0 /* compressor */, "characteristics", 0 /* hard knee */, nullptr);
    GstElement* bin = gst_bin_new("output");
    gst_bin_add_many(GST_BIN(bin), toFloat, floats, level, limit, back, sink, nullptr);
    gst_element_link_many(toFloat, floats, level, limit, back, sink, nullptr);
    setLoudness(bin, 1.0);
    GstPad* in = gst_element_get_static_pad(toFloat, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
    gst_object_unref(in);
    return bin;
}

void setLoudness(GstElement* output, double volume)
{
    if (!output || !GST_IS_BIN(output))
        return;
    GstElement* level = gst_bin_get_by_name(GST_BIN(output), "level");
    GstElement* limit = gst_bin_get_by_name(GST_BIN(output), "limit");
    if (level)
        g_object_set(level, "volume", volume, nullptr);
    if (limit) {
        // Up to 1 nothing can go past full scale: the limiter lets everything through as it is.
        const double ratio = volume > 1.0 ? (kLimitCeiling - kLimitThreshold) / (volume - kLimitThreshold) : 1.0;
        g_object_set(limit, "threshold", float(kLimitThreshold), "ratio", float(ratio), nullptr);
    }
    if (level)
        gst_object_unref(level);
    if (limit)
        gst_object_unref(limit);
}

void takeError(GstMessage* msg, MediaFailure& failure)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(msg, &error, &debug);
    // Without a parsed error the caller's struct keeps what it held.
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

MediaFailure fetchFailure(const ArticleBytes& bytes)
{
    const ArticleBytes::Failure f = bytes.failure();
    MediaFailure failure;
    failure.httpStatus = f.httpStatus;
    failure.fetchReason = f.reason;
    return failure;
}
