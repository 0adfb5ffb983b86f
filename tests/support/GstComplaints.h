#pragma once
// Everything GStreamer and GLib say at warning level or worse, from any thread, for tests that
// fail on any complaint: GstComplaints::install() once, then take() what was said.
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <gst/gst.h>

#include <utility>

class GstComplaints {
public:
    static void install()
    {
        // Every g_warning/g_critical (g_return_if_fail included) of every library ends here:
        // GLib's own default handler hands plain g_log() calls to the writer as well.
        g_log_set_writer_func(&GstComplaints::onGLib, nullptr, nullptr);
        // GStreamer's own debug log, at warning level and above, whatever GST_DEBUG says.
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(&GstComplaints::onGstDebug, nullptr, nullptr);
        gst_debug_set_active(TRUE);
        gst_debug_set_default_threshold(GST_LEVEL_WARNING);
    }

    static void add(const QString& line)
    {
        QMutexLocker lock(&s_mutex);
        s_lines << line;
    }

    static QStringList take()
    {
        QMutexLocker lock(&s_mutex);
        return std::exchange(s_lines, {});
    }

private:
    static GLogWriterOutput onGLib(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
    {
        if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
            QString domain, message;
            for (gsize i = 0; i < count; ++i) {
                const auto text = [&] {
                    return fields[i].length < 0
                        ? QString::fromUtf8(static_cast<const char*>(fields[i].value))
                        : QString::fromUtf8(static_cast<const char*>(fields[i].value), fields[i].length);
                };
                if (qstrcmp(fields[i].key, "GLIB_DOMAIN") == 0)
                    domain = text();
                else if (qstrcmp(fields[i].key, "MESSAGE") == 0)
                    message = text();
            }
            add(QStringLiteral("%1 %2: %3")
                    .arg(domain, (level & G_LOG_LEVEL_WARNING) ? QStringLiteral("WARNING") : QStringLiteral("CRITICAL"),
                         message));
            return G_LOG_WRITER_HANDLED;  // shown by the failing check instead
        }
        return g_log_writer_default(level, fields, count, data);
    }

    static void onGstDebug(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar*,
                           gint line, GObject* object, GstDebugMessage* message, gpointer)
    {
        if (level > GST_LEVEL_WARNING)
            return;
        const QString text = QString::fromUtf8(gst_debug_message_get(message));
        // Notices every playbin prints, for a WAV as much as for an MP3: basesrc's start racing
        // its pad activation inside uridecodebin, the resampler's filter design rounding its tap
        // count, and (with TELLORA_AUDIO_SINK=pulsesink on a real sound server) the server
        // running dry when a stream ends or flushes for a seek. None is a fault of the program's.
        if (text == QLatin1String("pad not activated yet") || text == QLatin1String("can't find exact taps")
            || text == QLatin1String("Got underflow"))
            return;
        add(QStringLiteral("gst %1 %2 %3:%4 <%5> %6")
                .arg(QString::fromUtf8(gst_debug_level_get_name(level)),
                     QString::fromUtf8(gst_debug_category_get_name(category)), QString::fromUtf8(file))
                .arg(line)
                .arg(object && GST_IS_OBJECT(object) ? QString::fromUtf8(GST_OBJECT_NAME(object)) : QString(), text));
    }

    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};
