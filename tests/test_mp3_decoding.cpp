// MP3s as sites publish them (encoded by LAME) open, play to the end, seek and play from memory
// without a single GStreamer critical or warning, with the decoder the program chooses.
//
// The files are made here, at test time: a tone written as a WAV, encoded by `lame` at both
// sample rates, mono and stereo, constant and variable bitrate, plus one file shorter than a
// second. Each is played from its file and from memory (appsrc in random-access mode, as the
// program reads an article it has already fetched).
//
// GStreamer is driven directly, through a playbin with the program's own audio sink and decoder
// choice (ensureGstInit(), makeAudioSink()), not through the program's media engine: what is
// tested is what GStreamer says about these files, whatever shape the engine has.

#include "common/AudioOutput.h"
#include "support/GstComplaints.h"
#include "support/SineWav.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <cmath>

namespace {

// A file held in memory, read by appsrc in random-access mode like the program's fetched articles.
struct MemoryFile {
    QByteArray data;
    std::atomic<quint64> offset{0};

    static void onNeedData(GstAppSrc* src, guint length, gpointer self)
    {
        auto* m = static_cast<MemoryFile*>(self);
        const quint64 size = quint64(m->data.size());
        const quint64 at = m->offset.load();
        if (at >= size) {
            gst_app_src_end_of_stream(src);
            return;
        }
        const quint64 n = qMin<quint64>(length > 0 && length != guint(-1) ? length : 64 * 1024, size - at);
        GstBuffer* buffer = gst_buffer_new_memdup(m->data.constData() + at, gsize(n));
        GST_BUFFER_OFFSET(buffer) = at;
        m->offset = at + n;
        gst_app_src_push_buffer(src, buffer);
    }

    static gboolean onSeekData(GstAppSrc*, guint64 offset, gpointer self)
    {
        static_cast<MemoryFile*>(self)->offset = offset;
        return TRUE;
    }

    static void onSourceSetup(GstElement*, GstElement* source, gpointer self)
    {
        auto* m = static_cast<MemoryFile*>(self);
        GstAppSrc* app = GST_APP_SRC(source);
        gst_app_src_set_stream_type(app, GST_APP_STREAM_TYPE_RANDOM_ACCESS);
        gst_app_src_set_size(app, gint64(m->data.size()));
        g_object_set(source, "format", GST_FORMAT_BYTES, nullptr);
        GstAppSrcCallbacks callbacks{};
        callbacks.need_data = &MemoryFile::onNeedData;
        callbacks.seek_data = &MemoryFile::onSeekData;
        gst_app_src_set_callbacks(app, &callbacks, m, nullptr);
    }
};

// The decoder a playbin put in, by factory name.
void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer decoder)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER))
        *static_cast<QString*>(decoder) = QString::fromUtf8(GST_OBJECT_NAME(factory));
}


struct Played {
    QString decoder;
    qint64 durationMs = -1;
    QStringList complaints;
};

// Waits for one of `types` on the bus; bus warnings and errors are complaints as well.
GstMessageType waitFor(GstBus* bus, int types, int timeoutMs, Played& played)
{
    const gint64 deadline = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    for (;;) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            return GST_MESSAGE_UNKNOWN;
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, GstClockTime(left) * 1000, GstMessageType(types | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
        if (!message)
            return GST_MESSAGE_UNKNOWN;
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
            GError* error = nullptr;
            gchar* debug = nullptr;
            if (type == GST_MESSAGE_ERROR)
                gst_message_parse_error(message, &error, &debug);
            else
                gst_message_parse_warning(message, &error, &debug);
            played.complaints << QStringLiteral("bus %1 from %2: %3 (%4)")
                                     .arg(QString::fromUtf8(GST_MESSAGE_TYPE_NAME(message)),
                                          QString::fromUtf8(GST_MESSAGE_SRC_NAME(message)),
                                          QString::fromUtf8(error ? error->message : ""),
                                          QString::fromUtf8(debug ? debug : ""));
            g_clear_error(&error);
            g_free(debug);
        }
        gst_message_unref(message);
        if (type == GST_MESSAGE_ERROR)
            return type;
        if (type & types)
            return type;
    }
}

// A file without a length header (CBR from `lame -t`, say) has its length estimated by the
// parser a moment after the preroll.
bool knowLength(GstElement* playbin, GstBus* bus, gint64& duration, Played& played)
{
    for (int tries = 0; tries < 30; ++tries) {
        if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) && duration > 0)
            return true;
        waitFor(bus, GST_MESSAGE_DURATION_CHANGED, 100, played);
    }
    return false;
}

// Opens (prerolls paused), plays, seeks while playing and plays to the end of stream, in real
// time, with the program's sink. A memory file is read through appsrc instead of the file.
Played play(const QString& path, MemoryFile* memory)
{
    Played played;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        played.complaints << QStringLiteral("no playbin");
        return played;
    }
    gst_object_ref_sink(playbin);
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(onElementAdded), &played.decoder);
    if (memory) {
        g_signal_connect(playbin, "source-setup", G_CALLBACK(MemoryFile::onSourceSetup), memory);
        g_object_set(playbin, "uri", "appsrc://", nullptr);
    } else {
        gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
        g_object_set(playbin, "uri", uri, nullptr);
        g_free(uri);
    }
    if (GstElement* sink = makeAudioSink())
        g_object_set(playbin, "audio-sink", sink, nullptr);
    // The program keeps a short queue behind the decoder; the same here, so the decoder runs
    // ahead of the sink as it does there.
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    g_object_set(queue, "max-size-time", guint64(2 * GST_SECOND), "max-size-buffers", 0u, "max-size-bytes", 0u,
                 nullptr);
    g_object_set(playbin, "audio-filter", queue, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);

    auto step = [&](const char* what, bool ok) {
        if (!ok)
            played.complaints << QStringLiteral("could not %1").arg(QLatin1String(what));
        return ok;
    };
    gint64 duration = -1;
    if (step("open", gst_element_set_state(playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE
                         && waitFor(bus, GST_MESSAGE_ASYNC_DONE, 5000, played) == GST_MESSAGE_ASYNC_DONE)
        && step("learn the length", knowLength(playbin, bus, duration, played))) {
        played.durationMs = duration / GST_MSECOND;
        // A moment of playing, then a seek ahead: to the middle, or a second before the end of a
        // longer file.
        const gint64 target = qMax(duration / 2, duration - gint64(GST_SECOND));
        const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        if (step("play", gst_element_set_state(playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
            && (waitFor(bus, GST_MESSAGE_EOS, 150, played), played.complaints.isEmpty())
            && step("seek", gst_element_seek_simple(playbin, GST_FORMAT_TIME, flags, target))) {
            const int budgetMs = int((duration - target) / GST_MSECOND) + 5000;
            step("play to the end", waitFor(bus, GST_MESSAGE_EOS, budgetMs, played) == GST_MESSAGE_EOS);
        }
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(playbin);
    played.complaints += GstComplaints::take();
    return played;
}

struct Fixture {
    const char* name;
    int rate;
    int channels;
    int milliseconds;
    QStringList lameMode;
};

}  // namespace

class TestMp3Decoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void playsWithoutComplaint_data();
    void playsWithoutComplaint();
    void fixturesReachTheFault();

private:
    QTemporaryDir m_dir;
    QList<QPair<QString, QString>> m_files;  // name, path
};

void TestMp3Decoding::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The program's sink; in real time even when it is a fake one. Left alone when the caller
    // chose one (a private sound server, for instance).
    if (qEnvironmentVariableIsEmpty("TELLORA_AUDIO_SINK"))
        qputenv("TELLORA_AUDIO_SINK", "fakesink sync=true");
    ensureGstInit();
    GstComplaints::install();

    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    QVERIFY2(!lame.isEmpty(), "lame is not installed (scripts/install-deps.sh)");
    const QStringList cbr64{"-b", "64"}, cbr128{"-b", "128"}, vbr{"-V", "4"};
    const Fixture fixtures[] = {
        {"22050 Hz mono CBR 64", 22050, 1, 1200, cbr64},
        {"22050 Hz mono CBR 128", 22050, 1, 1200, cbr128},
        {"22050 Hz mono VBR", 22050, 1, 1200, vbr},
        {"22050 Hz stereo CBR 64", 22050, 2, 1200, cbr64},
        {"22050 Hz stereo CBR 128", 22050, 2, 1200, cbr128},
        {"22050 Hz stereo VBR", 22050, 2, 1200, vbr},
        {"44100 Hz mono CBR 64", 44100, 1, 1200, cbr64},
        {"44100 Hz mono CBR 128", 44100, 1, 1200, cbr128},
        {"44100 Hz mono VBR", 44100, 1, 1200, vbr},
        {"44100 Hz stereo CBR 64", 44100, 2, 1200, cbr64},
        {"44100 Hz stereo CBR 128", 44100, 2, 1200, cbr128},
        {"44100 Hz stereo VBR", 44100, 2, 1200, vbr},
        {"0.3 s, 22050 Hz mono CBR 64", 22050, 1, 300, cbr64},
    };
    int n = 0;
    for (const Fixture& f : fixtures) {
        const QString base = m_dir.filePath(QStringLiteral("tone%1").arg(n++));
        QFile wav(base + ".wav");
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(sineWav(f.rate, f.channels, f.milliseconds, 660.0));
        wav.close();
        QProcess encode;
        encode.start(lame, QStringList{"--quiet"} + f.lameMode + QStringList{wav.fileName(), base + ".mp3"});
        QVERIFY2(encode.waitForFinished(30000) && encode.exitStatus() == QProcess::NormalExit && encode.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(encode.readAllStandardError())));
        m_files << qMakePair(QString::fromLatin1(f.name), base + ".mp3");
    }
    GstComplaints::take();  // nothing played yet; whatever set-up said is not ours to judge
}

void TestMp3Decoding::playsWithoutComplaint_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fromMemory");
    for (const auto& [name, path] : std::as_const(m_files)) {
        QTest::addRow("%s, file", qPrintable(name)) << path << false;
        QTest::addRow("%s, memory", qPrintable(name)) << path << true;
    }
}

void TestMp3Decoding::playsWithoutComplaint()
{
    QFETCH(QString, path);
    QFETCH(bool, fromMemory);
    MemoryFile memory;
    if (fromMemory) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        memory.data = file.readAll();
    }
    const Played played = play(path, fromMemory ? &memory : nullptr);
    QVERIFY2(played.complaints.isEmpty(), qPrintable(played.complaints.join(QLatin1Char('\n'))));
    QVERIFY(played.durationMs > 0);
    // The program's choice of decoder, when its plugin is there.
    if (GstPluginFeature* preferred = gst_registry_lookup_feature(gst_registry_get(), "avdec_mp3")) {
        gst_object_unref(preferred);
        QCOMPARE(played.decoder, QStringLiteral("avdec_mp3"));
    } else {
        qWarning("avdec_mp3 is not installed (gstreamer1.0-libav): decoded by %s", qPrintable(played.decoder));
    }
}

// The same files with GStreamer's default choice among the MP3 decoders left to mpg123audiodec:
// at least one of them must make it complain, or the fixtures above no longer show the fault the
// program's choice of decoder avoids. Last, since it changes the process's decoder ranks.
void TestMp3Decoding::fixturesReachTheFault()
{
    GstRegistry* registry = gst_registry_get();
    GstPluginFeature* mpg123 = gst_registry_lookup_feature(registry, "mpg123audiodec");
    if (!mpg123)
        QSKIP("mpg123audiodec is not installed");
    gst_plugin_feature_set_rank(mpg123, GST_RANK_PRIMARY + 1);
    gst_object_unref(mpg123);

    QStringList heard;
    for (const auto& [name, path] : std::as_const(m_files)) {
        const Played played = play(path, nullptr);
        QCOMPARE(played.decoder, QStringLiteral("mpg123audiodec"));
        if (!played.complaints.isEmpty()) {
            heard << played.complaints.first();
            break;
        }
    }
    if (heard.isEmpty())
        QSKIP("mpg123audiodec now decodes every fixture quietly; the fixtures no longer show the fault");
    QVERIFY(heard.first().contains(QLatin1String("CRITICAL")));
}

TELLORA_TEST_MAIN(TestMp3Decoding)
#include "test_mp3_decoding.moc"
