#pragma once
// Audio timed at the sink: every sink is a fakesink that keeps real time (sync) and signals each
// buffer as it is rendered; an emission hook on that signal stamps the buffers of the program's
// playbin and of the plain playbin, wherever those sinks live.
#include <QMap>

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace bench {

// The program's sink (through TELLORA_AUDIO_SINK) and the plain playbin's sink, by name.
const char kProgramSinkName[] = "tellora-audio";
const char kPlainSinkName[] = "plain-audio";

struct Span {
    std::int64_t preroll = 0;    // first buffer arrived while paused
    std::int64_t first = 0;      // first buffer rendered
    std::int64_t lastEnd = 0;    // end of the last buffer rendered (render time + its length)
    int buffers = 0;
};

enum class Side { Program, Plain };

class AudioLog {
public:
    static AudioLog& instance()
    {
        static AudioLog log;
        return log;
    }

    void install()
    {
        // Loads the element type, so its signals can be looked up.
        GstElement* probe = gst_element_factory_make("fakesink", nullptr);
        const GType type = G_OBJECT_TYPE(probe);
        gst_object_unref(gst_object_ref_sink(probe));
        g_signal_add_emission_hook(g_signal_lookup("handoff", type), 0, &AudioLog::onRendered, nullptr, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("preroll-handoff", type), 0, &AudioLog::onPrerolled, nullptr,
                                   nullptr);
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_program.clear();
        m_plain.clear();
    }
    // Article number -> span, for one side; program articles are numbered by sink, in order.
    QMap<int, Span> spans(Side side)
    {
        std::lock_guard lock(m_mutex);
        return side == Side::Program ? m_program : m_plain;
    }
    // The plain playbin plays its articles through one sink; a stream-start event opens each one.
    std::atomic<int> plainStream{0};

private:
    static std::optional<std::pair<Side, int>> classify(GstElement* sink);
    static std::int64_t bufferNs(GstBuffer* buffer, GstPad* pad);
    static Span* spanFor(const GValue* values);
    static gboolean onRendered(GSignalInvocationHint*, guint n, const GValue* values, gpointer);
    static gboolean onPrerolled(GSignalInvocationHint*, guint n, const GValue* values, gpointer);

    std::mutex m_mutex;
    QMap<int, Span> m_program;
    QMap<int, Span> m_plain;
};

// Counts the plain playbin's articles: a stream-start event opens each one.
GstPadProbeReturn onPlainEvent(GstPad*, GstPadProbeInfo* info, gpointer);

}  // namespace bench
