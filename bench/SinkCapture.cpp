/*
 * GStreamer's signal emissions are turned here into one time span per article. Each rendered or
 * prerolled buffer enters a hook, which asks spanFor() for its Span; that in turn has classify()
 * decide from the sink's name and ancestors which side it belongs to and which article is playing.
 * Program article numbers are kept on the sink itself as qdata and advanced by a pad probe, while
 * the plain side reads the plainStream counter. The hooks hold m_mutex from the lookup until the
 * Span is written.
 */
#include "SinkCapture.h"

#include "BenchCommon.h"

#include <gst/audio/audio.h>

namespace bench {

namespace {

// Shared by the program's sinks. It is incremented before use, so numbering starts at 1 and a
// qdata value of 0 means "not numbered yet"; clear() does not restart it.
std::atomic<int> g_nextArticle{0};

GQuark articleKey()
{
    static const GQuark key = g_quark_from_static_string("tellora-bench-article");
    return key;
}

GQuark groupKey()
{
    static const GQuark key = g_quark_from_static_string("tellora-bench-group");
    return key;
}

// The stream group (plus one, so that 0 is none) of a STREAM_START event.
guint groupOf(GstEvent* event)
{
    guint group = 0;
    return gst_event_parse_group_id(event, &group) ? group + 1 : 0;
}

// The program may play its articles one after another on one sink, each a stream group of its
// own: a new group at the sink is a new article.
GstPadProbeReturn onProgramEvent(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_STREAM_START)
        return GST_PAD_PROBE_OK;
    const guint group = groupOf(event);
    if (GstElement* sink = gst_pad_get_parent_element(pad)) {
        const guint was = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(sink), groupKey()));
        // Both values must be known: with nothing stored yet, the group is only recorded and the
        // sink keeps its number. Stored 5 and arriving 6 gives a new number; 6 again, as after a
        // repeated event, does not.
        if (group != 0 && was != 0 && group != was)
            g_object_set_qdata(G_OBJECT(sink), articleKey(), GINT_TO_POINTER(++g_nextArticle));
        if (group != 0)
            g_object_set_qdata(G_OBJECT(sink), groupKey(), GUINT_TO_POINTER(group));
        gst_object_unref(sink);
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace

std::optional<std::pair<Side, int>> AudioLog::classify(GstElement* sink)
{
    const char* name = GST_OBJECT_NAME(sink);
    if (g_strcmp0(name, kPlainSinkName) == 0)
        return std::pair{Side::Plain, instance().plainStream.load()};
    if (g_strcmp0(name, kProgramSinkName) != 0)
        return std::nullopt;
    // The program's chimes use the same sink description; only the media engine uses playbin.
    GstObject* top = GST_OBJECT(gst_object_ref(sink));
    // gst_object_get_parent() returns a new reference, so the child's is dropped at each step and
    // exactly one, on the topmost object, remains to release.
    while (GstObject* parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    const bool playbin = g_strcmp0(G_OBJECT_TYPE_NAME(top), "GstPlayBin") == 0
                         || g_strcmp0(G_OBJECT_TYPE_NAME(top), "GstPlayBin3") == 0;
    gst_object_unref(top);
    if (!playbin)
        return std::nullopt;
    int id = GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(sink), articleKey()));
    if (id == 0) {
        id = ++g_nextArticle;
        g_object_set_qdata(G_OBJECT(sink), articleKey(), GINT_TO_POINTER(id));
        if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
            // The current stream's STREAM_START passed before the probe existed. Its sticky copy
            // supplies the group to compare with; otherwise the next article would share this
            // one's number.
            if (GstEvent* start = gst_pad_get_sticky_event(pad, GST_EVENT_STREAM_START, 0)) {
                g_object_set_qdata(G_OBJECT(sink), groupKey(), GUINT_TO_POINTER(groupOf(start)));
                gst_event_unref(start);
            }
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &onProgramEvent, nullptr, nullptr);
            gst_object_unref(pad);
        }
    }
    return std::pair{Side::Program, id};
}

std::int64_t AudioLog::bufferNs(GstBuffer* buffer, GstPad* pad)
{
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        return std::int64_t(GST_BUFFER_DURATION(buffer));
    std::int64_t ns = 0;
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        GstAudioInfo info;
        // Without a duration, the length comes from whole frames: 8820 bytes at 2 bytes per frame
        // are 4410 frames, which at 22050 Hz make 200000000 ns. Without usable audio caps it stays
        // 0.
        if (gst_audio_info_from_caps(&info, caps) && info.bpf > 0 && info.rate > 0)
            ns = std::int64_t(gst_buffer_get_size(buffer) / info.bpf) * 1000000000 / info.rate;
        gst_caps_unref(caps);
    }
    return ns;
}

Span* AudioLog::spanFor(const GValue* values)
{
    auto* sink = GST_ELEMENT(g_value_get_object(&values[0]));
    const auto which = classify(sink);
    if (!which)
        return nullptr;
    AudioLog& log = instance();
    // Call with m_mutex held: operator[] inserts an empty Span for a new article, and the pointer
    // is good only until the map is cleared.
    return &(which->first == Side::Program ? log.m_program : log.m_plain)[which->second];
}

gboolean AudioLog::onRendered(GSignalInvocationHint*, guint n, const GValue* values, gpointer)
{
    // Taken before the lock, so that waiting for it does not shift the stamp.
    const std::int64_t t = bench::nowNs();
    if (n < 3)
        return TRUE;
    auto* buffer = static_cast<GstBuffer*>(g_value_get_boxed(&values[1]));
    auto* pad = GST_PAD(g_value_get_object(&values[2]));
    const std::int64_t length = bufferNs(buffer, pad);
    std::lock_guard lock(instance().m_mutex);
    if (Span* s = spanFor(values)) {
        if (s->buffers++ == 0)
            s->first = t;
        s->lastEnd = t + length;
    }
    // Returning FALSE would remove the emission hook, so ignored sinks get TRUE as well.
    return TRUE;
}

gboolean AudioLog::onPrerolled(GSignalInvocationHint*, guint n, const GValue* values, gpointer)
{
    const std::int64_t t = bench::nowNs();
    if (n < 1)
        return TRUE;
    std::lock_guard lock(instance().m_mutex);
    if (Span* s = spanFor(values); s && s->preroll == 0)
        s->preroll = t;
    return TRUE;
}

GstPadProbeReturn onPlainEvent(GstPad*, GstPadProbeInfo* info, gpointer)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START)
        ++AudioLog::instance().plainStream;
    return GST_PAD_PROBE_OK;
}

}  // namespace bench
