// tellora-bench: figures of the real program beside plain alternatives measured in the same run,
// printed as one Markdown table. The demo site runs on a free loopback port (tellora-site).
//
// Audio is timed at the sink: every sink is a fakesink that keeps real time (sync) and signals
// each buffer as it is rendered; an emission hook on that signal stamps the buffers of the
// program's playbin and of the plain playbin, wherever those sinks live.
//
// This is a measuring tool, not a test: nothing here passes or fails on a time.
#include "BenchCommon.h"

#include "picking/TWebBrowser.h"
#include "shell/ErrorDisplay.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "support/SiteServer.h"
#include "ui_TFPlayListB.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <numeric>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

using bench::fmt;
using bench::machineLine;

namespace {

// How many samples each figure takes. The full run is the reference; --quick takes fewer (and
// reads two articles instead of three) to finish within a minute for everyday use.
struct Plan {
    bool quick = false;
    int pickRuns = 50;     // hovers over the first ten titles of one paper, round after round
    int readRuns = 5;      // time to first audio and gaps (in this process)
    int startRuns = 7;     // start-up, each a pair of processes
    int treeRuns = 5;      // CPU and memory, each a reading by the program and by the plain sides
    int readArticles = 3;  // the shortest articles of the site

    static Plan quickPlan()
    {
        Plan p;
        p.quick = true;
        p.pickRuns = 20;
        p.readRuns = 1;
        p.startRuns = 2;
        p.treeRuns = 1;
        p.readArticles = 2;
        return p;
    }
};
Plan g_plan;
constexpr int kPickTitles = 10;  // the playlist holds 10: it is emptied after each round

// The program's sink (through TELLORA_AUDIO_SINK) and the plain playbin's sink, by name.
const char kProgramSinkName[] = "tellora-audio";
const char kPlainSinkName[] = "plain-audio";

// ---- audio at the sink ---------------------------------------------------------------------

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
    static std::optional<std::pair<Side, int>> classify(GstElement* sink)
    {
        const char* name = GST_OBJECT_NAME(sink);
        if (g_strcmp0(name, kPlainSinkName) == 0)
            return std::pair{Side::Plain, instance().plainStream.load()};
        if (g_strcmp0(name, kProgramSinkName) != 0)
            return std::nullopt;
        // The program's chimes use the same sink description; only the media engine uses playbin.
        GstObject* top = GST_OBJECT(gst_object_ref(sink));
        while (GstObject* parent = gst_object_get_parent(top)) {
            gst_object_unref(top);
            top = parent;
        }
        const bool playbin = g_strcmp0(G_OBJECT_TYPE_NAME(top), "GstPlayBin") == 0
                             || g_strcmp0(G_OBJECT_TYPE_NAME(top), "GstPlayBin3") == 0;
        gst_object_unref(top);
        if (!playbin)
            return std::nullopt;
        static const GQuark key = g_quark_from_static_string("tellora-bench-article");
        static std::atomic<int> next{0};
        int id = GPOINTER_TO_INT(g_object_get_qdata(G_OBJECT(sink), key));
        if (id == 0) {
            id = ++next;
            g_object_set_qdata(G_OBJECT(sink), key, GINT_TO_POINTER(id));
        }
        return std::pair{Side::Program, id};
    }

    static std::int64_t bufferNs(GstBuffer* buffer, GstPad* pad)
    {
        if (GST_BUFFER_DURATION_IS_VALID(buffer))
            return std::int64_t(GST_BUFFER_DURATION(buffer));
        std::int64_t ns = 0;
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            GstAudioInfo info;
            if (gst_audio_info_from_caps(&info, caps) && info.bpf > 0 && info.rate > 0)
                ns = std::int64_t(gst_buffer_get_size(buffer) / info.bpf) * 1000000000 / info.rate;
            gst_caps_unref(caps);
        }
        return ns;
    }

    static Span* spanFor(const GValue* values)
    {
        auto* sink = GST_ELEMENT(g_value_get_object(&values[0]));
        const auto which = classify(sink);
        if (!which)
            return nullptr;
        AudioLog& log = instance();
        return &(which->first == Side::Program ? log.m_program : log.m_plain)[which->second];
    }

    static gboolean onRendered(GSignalInvocationHint*, guint n, const GValue* values, gpointer)
    {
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
        return TRUE;
    }

    static gboolean onPrerolled(GSignalInvocationHint*, guint n, const GValue* values, gpointer)
    {
        const std::int64_t t = bench::nowNs();
        if (n < 1)
            return TRUE;
        std::lock_guard lock(instance().m_mutex);
        if (Span* s = spanFor(values); s && s->preroll == 0)
            s->preroll = t;
        return TRUE;
    }

    std::mutex m_mutex;
    QMap<int, Span> m_program;
    QMap<int, Span> m_plain;
};

GstPadProbeReturn onPlainEvent(GstPad*, GstPadProbeInfo* info, gpointer)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START)
        ++AudioLog::instance().plainStream;
    return GST_PAD_PROBE_OK;
}

// ---- helpers -------------------------------------------------------------------------------

class StderrErrorDisplay : public IErrorDisplay {
public:
    void showError(const QString& text) override
    {
        ++count;
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
    int count = 0;
};

std::int64_t threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Counts the GUI-thread CPU spent repainting top-level windows (their UpdateRequest events)
// while `counting` is on.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!counting || event->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, event);
        const std::int64_t start = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        repaintCpuNs += threadCpuNs() - start;
        ++repaints;
        return result;
    }
    bool counting = false;
    std::int64_t repaintCpuNs = 0;
    int repaints = 0;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// Runs the event loop until `arrived` is set or the timeout passes.
bool runUntil(const bool& arrived, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!arrived && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return arrived;
}

QVariant runScript(QWebEnginePage* page, const QString& source)
{
    bool done = false;
    QVariant result;
    page->runJavaScript(source, QWebEngineScript::MainWorld, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    waitFor([&] { return done; }, 5000);
    return result;
}

// Centres of the first `n` article titles, in the view's coordinates, once the layout holds still.
QList<QPoint> titleCentres(QWebEnginePage* page, int n)
{
    auto read = [&] {
        const QString json = runScript(page, QStringLiteral(
            "JSON.stringify(Array.from(document.querySelectorAll('a[href*=\"/Giornali/\"]')).slice(0, %1)"
            ".map(a => { const r = a.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; }))")
            .arg(n)).toString();
        QList<QPoint> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array())
            out << QPoint(int(v.toArray()[0].toDouble()), int(v.toArray()[1].toDouble()));
        return out;
    };
    QList<QPoint> centres;
    waitFor([&] {
        centres = read();
        QTest::qWait(150);
        return centres.size() == n && read() == centres;
    }, 10000);
    return centres;
}

// ---- the plain web channel page ------------------------------------------------------------

class PlainBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::int64_t arrived = 0;
    bool ready = false;
public Q_SLOTS:
    void over(const QString& tagName, const QString& href)
    {
        if (tagName == QLatin1String("A") && href.contains(QLatin1String("/Giornali/")))
            arrived = bench::nowNs();
    }
    void channelReady() { ready = true; }
};

// A page with nothing but a mouse-over listener that calls C++ over QWebChannel, from the same
// kind of isolated world the program uses.
struct PlainPickPage {
    QWebEngineProfile profile;
    QWebEngineView view;
    QWebEnginePage* page;
    QWebChannel channel;
    PlainBridge bridge;

    PlainPickPage() : page(new QWebEnginePage(&profile, &view))
    {
        channel.registerObject(QStringLiteral("plain"), &bridge);
        page->setWebChannel(&channel, QWebEngineScript::ApplicationWorld);
        QFile js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        js.open(QIODevice::ReadOnly);
        QWebEngineScript script;
        script.setSourceCode(QString::fromUtf8(js.readAll()) + QStringLiteral(R"JS(
            new QWebChannel(qt.webChannelTransport, function (channel) {
              var plain = channel.objects.plain;
              document.addEventListener('mouseover', function (e) {
                plain.over(e.target.tagName, e.target.href || '');
              }, true);
              plain.channelReady();
            });)JS"));
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
        view.setPage(page);
    }
    ~PlainPickPage()
    {
        delete page;  // before its profile
    }
};

// ---- results -------------------------------------------------------------------------------

struct Figure {
    QString name;
    QString unit;
    QList<double> ours;
    QList<double> plain;
    QString plainName;
    QString target;
    // Whether the target is met, from the two sides' summaries.
    std::function<bool(const bench::Summary& ours, const bench::Summary& plain)> met;
    int decimals = 1;
    bool p95 = false;    // cells show the 95th percentile beside the median
    bool ratio = true;   // false where the plain side is about zero
};

QString cell(const QList<double>& values, int decimals, bool p95 = false)
{
    if (values.isEmpty())
        return QStringLiteral("—");
    const bench::Summary s = bench::summarize(values);
    if (p95)
        return QStringLiteral("%1, p95 %2 (%3–%4)")
            .arg(fmt(s.median, decimals), fmt(s.p95, decimals), fmt(s.min, decimals), fmt(s.max, decimals));
    return QStringLiteral("%1 (%2–%3)").arg(fmt(s.median, decimals), fmt(s.min, decimals), fmt(s.max, decimals));
}

// ---- the measurements ----------------------------------------------------------------------

// The figures of the readings in processes of their own.
struct TreeFigures {
    Figure treeCpu, guiCpu, cpuGst, cpuMpv, wallGst, wallMpv, memory, readWall;
};

class Bench {
public:
    Bench(SiteServer& site, QStringList readEntries) : m_site(site), m_entries(std::move(readEntries)) {}

    void measureStartup(Figure& f);
    void measureTree(TreeFigures& f, QStringList& notes);
    void measureInProcess(Figure& pick, Figure& firstAudio, Figure& gap, QStringList& notes);

private:
    QString home() const { return m_site.origin() + QStringLiteral("/page15tellora_menu_acc.html"); }
    QStringList urls() const
    {
        QStringList out;
        for (const QString& e : m_entries)
            out << m_site.origin() + QStringLiteral("/Giornali/") + e;
        return out;
    }
    void plainReading(QList<double>& firstAudio, QList<double>& gaps, QList<double>& prerollToFirst);

    SiteServer& m_site;
    QStringList m_entries;
};

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TELLORA_AUDIO_SINK"), QStringLiteral("fakesink"));
    return env;
}

// Reads "<tag> <ns>" lines from a child until `tag` comes; 0 when it does not.
std::int64_t waitForTag(QProcess& p, const char* tag, int timeoutMs, const std::function<void()>& meanwhile = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2 && parts[0] == tag)
                return parts[1].toLongLong();
        }
        if (p.state() == QProcess::NotRunning)
            return 0;
        if (meanwhile)
            meanwhile();
        p.waitForReadyRead(meanwhile ? 200 : 50);
    }
    return 0;
}

void endChild(QProcess& p)
{
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

void Bench::measureStartup(Figure& f)
{
    // One pair first to warm the file cache; not counted.
    for (int run = -1; run < g_plan.startRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            // Alternate which side starts first.
            const bool ours = (k == 0) == (run % 2 == 0);
            QProcess p;
            p.setProcessEnvironment(childEnvironment());
            p.setProcessChannelMode(QProcess::SeparateChannels);
            p.setStandardErrorFile(QProcess::nullDevice());
            if (ours) {
                p.setProgram(QStringLiteral(TELLORA_BENCH_APP_BIN));
                p.setArguments({m_site.origin()});
            } else {
                p.setProgram(QStringLiteral(TELLORA_BENCH_BARE_BIN));
                p.setArguments({home()});
            }
            const std::int64_t t0 = bench::nowNs();
            p.start();
            const std::int64_t doc = waitForTag(p, "DOC", 30000);
            if (doc && run >= 0)
                (ours ? f.ours : f.plain) << bench::nsToMs(doc - t0);
            if (!doc)
                std::fprintf(stderr, "start-up run %d: no DocumentComplete from %s\n", run, ours ? "program" : "bare view");
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    }
}

// CPU (utime + stime, wait4) and wall time of one command run to its end, its output dropped.
struct RunCost {
    double cpu = -1;
    double wall = -1;
};

RunCost runToEnd(QList<QByteArray> args)
{
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::int64_t t0 = bench::nowNs();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    RunCost cost;
    cost.wall = double(bench::nowNs() - t0) / 1e9;
    cost.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return cost;
}

// `gst-launch-1.0 playbin` over the same addresses, one process after the other.
RunCost gstLaunchSequence(const QStringList& urls)
{
    RunCost total{0, 0};
    for (const QString& url : urls) {
        const RunCost one = runToEnd({"gst-launch-1.0", "-q", "playbin", "uri=" + url.toUtf8(),
                                      "audio-sink=fakesink sync=true"});
        if (one.cpu < 0)
            return {};
        total.cpu += one.cpu;
        total.wall += one.wall;
    }
    return total;
}

// mpv given the addresses as its playlist, audio to its null output (which keeps real time).
RunCost mpvSequence(const QStringList& urls)
{
    QList<QByteArray> args{"mpv", "--no-config", "--really-quiet", "--no-terminal", "--no-video", "--ao=null"};
    for (const QString& url : urls)
        args << url.toUtf8();
    return runToEnd(args);
}

// The length of each address as a paused playbin reports it, added up, in seconds.
double audioLengthSeconds(const QStringList& urls)
{
    double total = 0;
    for (const QString& url : urls) {
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        // With a queue behind the decoder the whole short file is parsed while paused.
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        g_object_set(queue, "max-size-time", guint64(0), "max-size-buffers", 0u, "max-size-bytes", 0u, nullptr);
        g_object_set(playbin, "uri", url.toUtf8().constData(), "audio-sink", sink, "audio-filter", queue, nullptr);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        gst_element_get_state(playbin, nullptr, nullptr, 5 * GST_SECOND);
        // An MP3's length is known a little after preroll: ask until it answers.
        gint64 ns = -1;
        bool ok = false;
        for (int i = 0; i < 2000 && !ok; ++i) {
            ok = gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns) && ns > 0;
            if (!ok)
                g_usleep(1000);
        }
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
        if (!ok)
            return -1;
        total += double(ns) / 1e9;
    }
    return total;
}

void Bench::measureTree(TreeFigures& f, QStringList& notes)
{
    QHash<QString, QList<double>> ourRoles, bareRoles, ourThreads, bareThreads;
    const double audioLength = audioLengthSeconds(urls());
    if (audioLength < 0)
        std::fprintf(stderr, "the articles' length is unknown\n");
    for (int run = 0; run < g_plan.treeRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            const bool ours = (k == 0) == (run % 2 == 0);
            QProcess p;
            p.setProcessEnvironment(childEnvironment());
            p.setStandardErrorFile(QProcess::nullDevice());
            if (ours) {
                p.setProgram(QStringLiteral(TELLORA_BENCH_APP_BIN));
                p.setArguments({m_site.origin(), QStringLiteral("--read"), m_entries.join(QLatin1Char(','))});
            } else {
                p.setProgram(QStringLiteral(TELLORA_BENCH_BARE_BIN));
                p.setArguments({home(), QStringLiteral("--play"), urls().join(QLatin1Char(','))});
            }
            p.start();
            p.waitForStarted(5000);
            const int pid = int(p.processId());
            const std::int64_t reading = waitForTag(p, "READING", 30000);
            const QHash<QString, double> roles0 = bench::treeCpuByRole(pid);
            const QHash<QString, double> threads0 = bench::threadCpuByName(pid);
            double peak = 0;
            const std::int64_t done = waitForTag(p, "DONE", 60000, [&] { peak = std::max(peak, bench::treePssMiB(pid)); });
            const QHash<QString, double> roles1 = bench::treeCpuByRole(pid);
            const QHash<QString, double> threads1 = bench::threadCpuByName(pid);
            peak = std::max(peak, bench::treePssMiB(pid));
            endChild(p);
            if (!reading || !done) {
                std::fprintf(stderr, "reading run %d of the %s did not finish\n", run, ours ? "program" : "bare view");
                continue;
            }
            const double wall = bench::nsToMs(done - reading) / 1000.0;
            (ours ? f.memory.ours : f.memory.plain) << peak;
            (ours ? f.readWall.ours : f.readWall.plain) << wall;
            for (auto it = threads1.begin(); it != threads1.end(); ++it)
                (ours ? ourThreads : bareThreads)[it.key()] << it.value() - threads0.value(it.key());
            const QString gui = QStringLiteral("GUI thread");
            (ours ? f.guiCpu.ours : f.guiCpu.plain) << threads1.value(gui) - threads0.value(gui);
            double sum = 0;
            for (auto it = roles1.begin(); it != roles1.end(); ++it) {
                const double used = it.value() - roles0.value(it.key());
                (ours ? ourRoles : bareRoles)[it.key()] << used;
                sum += used;
            }
            (ours ? f.treeCpu.ours : f.treeCpu.plain) << sum;
            if (ours) {
                f.cpuGst.ours << sum;
                f.cpuMpv.ours << sum;
                if (audioLength >= 0) {
                    f.wallGst.ours << wall - audioLength;
                    f.wallMpv.ours << wall - audioLength;
                }
            }
        }
        // The players a user could run instead, from their own process start to their end.
        for (int k = 0; k < 2; ++k) {
            const bool gst = (k == 0) == (run % 2 == 0);
            const RunCost cost = gst ? gstLaunchSequence(urls()) : mpvSequence(urls());
            if (cost.cpu < 0) {
                std::fprintf(stderr, "%s did not play the articles\n", gst ? "gst-launch-1.0" : "mpv");
                continue;
            }
            (gst ? f.cpuGst.plain : f.cpuMpv.plain) << cost.cpu;
            if (audioLength >= 0)
                (gst ? f.wallGst.plain : f.wallMpv.plain) << cost.wall - audioLength;
        }
    }
    if (audioLength >= 0)
        notes << QStringLiteral("The articles read last %1 s together (a paused playbin's length query).")
                     .arg(fmt(audioLength, 2));
    // The largest users first; the rest are left out.
    auto byRole = [](const QHash<QString, QList<double>>& roles, int top = 8) {
        QList<std::pair<double, QString>> ranked;
        for (auto it = roles.begin(); it != roles.end(); ++it)
            ranked.append({bench::summarize(it.value()).median, it.key()});
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList parts;
        for (const auto& [median, name] : ranked.mid(0, top)) {
            if (median >= 0.005)
                parts << QStringLiteral("%1 %2").arg(name, fmt(median, 2));
        }
        return parts.join(QStringLiteral(", "));
    };
    notes << QStringLiteral("CPU s over the reading, by process (medians): program: %1; bare view + playbin: %2")
                 .arg(byRole(ourRoles), byRole(bareRoles))
          << QStringLiteral("CPU s over the reading, main process by thread (medians): program: %1; bare view + playbin: %2")
                 .arg(byRole(ourThreads), byRole(bareThreads));
}

// A fresh playbin with the engine's queue behind the decoder, paused: how long after preroll
// (ASYNC_DONE) its length query first answers, asked every millisecond.
double plainLengthAfterPreroll(const QString& uri)
{
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    g_object_set(queue, "max-size-time", guint64(2 * GST_SECOND), "max-size-buffers", 0u, "max-size-bytes", 0u,
                 nullptr);
    g_object_set(playbin, "uri", uri.toUtf8().constData(), "audio-sink", sink, "audio-filter", queue, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    double result = -1;
    if (GstMessage* m = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
                                                   GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR))) {
        const bool ok = GST_MESSAGE_TYPE(m) == GST_MESSAGE_ASYNC_DONE;
        gst_message_unref(m);
        const std::int64_t prerolled = bench::nowNs();
        gint64 length = -1;
        while (ok && bench::nowNs() - prerolled < 1500 * 1000000LL) {
            if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &length) && length >= 0) {
                result = bench::nsToMs(bench::nowNs() - prerolled);
                break;
            }
            g_usleep(1000);
        }
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(playbin);
    return result;
}

// A fresh playbin plays the addresses gaplessly (the next one set on about-to-finish).
void Bench::plainReading(QList<double>& firstAudio, QList<double>& gaps, QList<double>& prerollToFirst)
{
    struct Feed {
        QStringList uris;
        int next = 1;
    } feed{urls()};
    AudioLog::instance().plainStream = 0;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", kPlainSinkName);
    g_object_set(sink, "sync", TRUE, "signal-handoffs", TRUE, nullptr);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &onPlainEvent, nullptr, nullptr);
    gst_object_unref(pad);
    g_object_set(playbin, "uri", feed.uris[0].toUtf8().constData(), "audio-sink", sink, nullptr);
    g_signal_connect(playbin, "about-to-finish", G_CALLBACK(+[](GstElement* pb, gpointer data) {
                         auto* f = static_cast<Feed*>(data);
                         if (f->next < f->uris.size())
                             g_object_set(pb, "uri", f->uris[f->next++].toUtf8().constData(), nullptr);
                     }),
                     &feed);
    GstBus* bus = gst_element_get_bus(playbin);

    const std::int64_t t0 = bench::nowNs();
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    bool ended = false;
    waitFor([&] {
        while (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
                std::fprintf(stderr, "plain playbin failed\n");
            gst_message_unref(m);
            ended = true;
        }
        return ended;
    }, 60000);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(playbin);

    const QMap<int, Span> spans = AudioLog::instance().spans(Side::Plain);
    if (spans.size() != m_entries.size()) {
        std::fprintf(stderr, "plain playbin: %d articles seen at the sink\n", int(spans.size()));
        return;
    }
    const QList<Span> list = spans.values();
    firstAudio << bench::nsToMs(list[0].first - t0);
    if (list[0].preroll)
        prerollToFirst << bench::nsToMs(list[0].first - list[0].preroll);
    for (int i = 1; i < list.size(); ++i)
        gaps << bench::nsToMs(list[i].first - list[i - 1].lastEnd);
}

void Bench::measureInProcess(Figure& pick, Figure& firstAudio, Figure& gap, QStringList& notes)
{
    resetSharedState();
    StderrErrorDisplay errors;
    TFPlayListBServices services;
    services.errorDisplay = &errors;
    auto window = std::make_unique<TFPlayListB>(m_site.origin(), std::move(services));
    Ui::TFPlayListB* ui = window->ui();
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    QWebEngineView* view = ui->WebBrowser1->view();
    waitFor([&] { return CurrentDocument && view->url() == QUrl(window->homeAddress()); }, 20000);

    // ---- pick latency: the same moves onto the same titles of the first newspaper ----
    const QString paper = m_site.origin() + QStringLiteral("/testate/vocevalbrina.html");
    {
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        ui->WebBrowser1->Navigate(paper);
        loaded.wait(15000);
    }
    waitFor([&] { return CurrentDocument && view->url() == QUrl(paper); }, 10000);
    const QList<QPoint> titles = titleCentres(view->page(), kPickTitles);

    PlainPickPage plain;
    plain.view.resize(view->size());
    plain.view.show();
    (void)QTest::qWaitForWindowExposed(&plain.view);
    plain.view.load(QUrl(paper));
    waitFor([&] { return plain.bridge.ready && !plain.page->isLoading(); }, 15000);
    const QList<QPoint> plainTitles = titleCentres(plain.page, kPickTitles);

    if (titles.size() == kPickTitles && plainTitles.size() == kPickTitles) {
        bool added = false;
        std::int64_t addedAt = 0;
        QObject::connect(ui->ListBox1->model(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
            addedAt = bench::nowNs();
            added = true;
        });
        for (int run = 0; run < g_plan.pickRuns; ++run) {
            const int title = run % kPickTitles;
            if (run > 0 && title == 0) {
                // A full playlist takes nothing more: empty it between rounds (not timed).
                ui->btMCIStop->click();
                QTest::qWait(300);
            }
            for (int k = 0; k < 2; ++k) {
                const bool ours = (k == 0) == (run % 2 == 0);
                if (ours) {
                    // From the page's margin beside the title, once that move has settled.
                    QTest::mouseMove(window->windowHandle(), view->mapTo(window.get(), QPoint(4, titles[title].y())));
                    QTest::qWait(150);
                    added = false;
                    const std::int64_t t0 = bench::nowNs();
                    QTest::mouseMove(window->windowHandle(), view->mapTo(window.get(), titles[title]));
                    if (runUntil(added, 3000))
                        pick.ours << bench::nsToMs(addedAt - t0);
                    else
                        std::fprintf(stderr, "pick run %d: no playlist entry\n", run);
                } else {
                    QTest::mouseMove(plain.view.windowHandle(), QPoint(4, plainTitles[title].y()));
                    QTest::qWait(150);
                    plain.bridge.arrived = 0;
                    const std::int64_t t0 = bench::nowNs();
                    QTest::mouseMove(plain.view.windowHandle(), plainTitles[title]);
                    bool arrived = false;
                    QElapsedTimer clock;
                    clock.start();
                    while (!(arrived = plain.bridge.arrived != 0) && clock.elapsed() < 3000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
                    if (arrived)
                        pick.plain << bench::nsToMs(plain.bridge.arrived - t0);
                    else
                        std::fprintf(stderr, "pick run %d: nothing from the plain page\n", run);
                }
            }
        }
    } else {
        std::fprintf(stderr, "titles not found (%d, %d)\n", int(titles.size()), int(plainTitles.size()));
    }
    plain.view.hide();

    // ---- time to first audio and gaps: "Leggi tutto" on the shortest articles ----
    QList<double> plainPreroll, plainLength, ourClickToPreroll, ourFirstPrerollToFirst, ourEndToNoticed,
        ourNoticedToPreroll, ourNextPrerollToFirst;
    // The reading shows the idle picture the moment it finds an article has ended (and hides it
    // again as the next one starts): its Show event stamps when the end was noticed.
    QList<std::int64_t> noticed;
    struct ShowStamp : QObject {
        QList<std::int64_t>* out;
        explicit ShowStamp(QList<std::int64_t>* o) : out(o) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                *out << bench::nowNs();
            return false;
        }
    } showStamp(&noticed);
    ui->Image1->installEventFilter(&showStamp);
    // CPU of the GUI thread inside each progress tick: from the timer event reaching Timer1 to the
    // end of its timeout signal (our slot is connected after the window's handler).
    QList<double> tickCpu;
    bool counting = false;  // from "Leggi tutto" to the end of the last article
    auto* benchApp = static_cast<BenchApplication*>(qApp);
    struct TickStamp : QObject {
        std::int64_t started = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Timer)
                started = threadCpuNs();
            return false;
        }
    } tickStamp;
    window->Timer1->installEventFilter(&tickStamp);
    QObject::connect(window->Timer1, &QTimer::timeout, &tickStamp, [&] {
        if (tickStamp.started && counting)
            tickCpu << bench::nsToMs(threadCpuNs() - tickStamp.started);
        tickStamp.started = 0;
    });
    for (int run = 0; run < g_plan.readRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            const bool ours = (k == 0) == (run % 2 == 0);
            AudioLog::instance().clear();
            if (!ours) {
                plainReading(firstAudio.plain, gap.plain, plainPreroll);
                if (const double ms = plainLengthAfterPreroll(urls().value(run % m_entries.size())); ms >= 0)
                    plainLength << ms;
                continue;
            }
            ui->btMCIStop->click();
            QTest::qWait(300);  // the stop chime plays out
            AudioLog::instance().clear();
            for (const QString& e : m_entries)
                ui->ListBox1->addItem(e);
            noticed.clear();
            counting = benchApp->counting = true;
            const std::int64_t t0 = bench::nowNs();
            ui->btMCILeggi->click();
            const QString last = QString::number(m_entries.size());
            const bool finished =
                waitFor([&] { return ui->NStrLink->text() == last && !ui->Image1->isHidden(); }, 60000);
            counting = benchApp->counting = false;
            if (!finished) {
                std::fprintf(stderr, "reading run %d did not finish\n", run);
                continue;
            }
            const QList<Span> list = AudioLog::instance().spans(Side::Program).values();
            if (list.size() != m_entries.size()) {
                std::fprintf(stderr, "reading run %d: %d articles seen at the sink\n", run, int(list.size()));
                continue;
            }
            firstAudio.ours << bench::nsToMs(list[0].first - t0);
            ourClickToPreroll << bench::nsToMs(list[0].preroll - t0);
            ourFirstPrerollToFirst << bench::nsToMs(list[0].first - list[0].preroll);
            for (int i = 1; i < list.size(); ++i) {
                gap.ours << bench::nsToMs(list[i].first - list[i - 1].lastEnd);
                ourNextPrerollToFirst << bench::nsToMs(list[i].first - list[i].preroll);
                // The first Show after the end of article i-1.
                for (std::int64_t at : noticed) {
                    if (at >= list[i - 1].lastEnd - 5000000) {
                        ourEndToNoticed << bench::nsToMs(at - list[i - 1].lastEnd);
                        ourNoticedToPreroll << bench::nsToMs(list[i].preroll - at);
                        break;
                    }
                }
            }
        }
    }
    ui->btMCIStop->click();
    QTest::qWait(300);
    if (errors.count)
        notes << QStringLiteral("The program reported %1 error(s) during the run (see stderr).").arg(errors.count);

    ui->Image1->removeEventFilter(&showStamp);
    window->Timer1->removeEventFilter(&tickStamp);
    auto line = [](const char* what, const QList<double>& v) {
        return QStringLiteral("%1: %2 ms").arg(QString::fromUtf8(what), cell(v, 1));
    };
    notes << line("first audio, program: click → first buffer prerolled at the sink (new playbin, fetch, decode)",
                  ourClickToPreroll)
          << line("first audio, program: prerolled → first buffer rendered (length wait in open, play)",
                  ourFirstPrerollToFirst)
          << line("first audio, plain playbin: prerolled → first buffer rendered", plainPreroll)
          << line("plain playbin with the engine's queue, paused: preroll → length query answers (polled every 1 ms)",
                  plainLength)
          << QStringLiteral("progress tick, program: GUI-thread CPU inside Timer1's handler: %1 ms per tick "
                            "(median (min–max) of %2 ticks while reading; the ticks that open the next article included), "
                            "%3 ms per reading; repainting the windows (UpdateRequest) took %4 ms of GUI-thread CPU "
                            "per reading in %5 repaints")
                 .arg(cell(tickCpu, 3))
                 .arg(tickCpu.size())
                 .arg(fmt(std::accumulate(tickCpu.begin(), tickCpu.end(), 0.0) / g_plan.readRuns, 0))
                 .arg(fmt(bench::nsToMs(benchApp->repaintCpuNs) / g_plan.readRuns, 0))
                 .arg(benchApp->repaints / g_plan.readRuns)
          << line("gap, program: end of article k's sound → end noticed by the 30 ms progress tick", ourEndToNoticed)
          << line("gap, program: end noticed → first buffer of k+1 prerolled (stop, close, new playbin, fetch)",
                  ourNoticedToPreroll)
          << line("gap, program: k+1 prerolled → first buffer rendered (length wait in open, play)",
                  ourNextPrerollToFirst);
    window.reset();
}

}  // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    // Every audio buffer of the program reaches a real-time null sink that signals it.
    qputenv("TELLORA_AUDIO_SINK",
            QByteArray("fakesink name=") + kProgramSinkName + " sync=true signal-handoffs=true");
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--quick") == 0) {
            g_plan = Plan::quickPlan();
        } else {
            std::fprintf(stderr, "usage: tellora-bench [--quick]\n");
            return 2;
        }
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    BenchApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    AudioLog::instance().install();

    SiteServer site;
    if (!site.start()) {
        std::fprintf(stderr, "tellora-bench: the demo site server did not start\n");
        return 1;
    }

    // The shortest articles keep the run short; gaps are what matters, not their length.
    QStringList entries = SiteServer::articles();
    std::stable_sort(entries.begin(), entries.end(), [&](const QString& a, const QString& b) {
        return QFileInfo(site.root() + "/Giornali/" + a).size() < QFileInfo(site.root() + "/Giornali/" + b).size();
    });
    entries = entries.mid(0, g_plan.readArticles);
    if (entries.size() < g_plan.readArticles) {
        std::fprintf(stderr, "tellora-bench: the site has too few articles\n");
        return 1;
    }
    std::fprintf(stderr, "tellora-bench: site at %s, reading %s\n", qPrintable(site.origin()),
                 qPrintable(entries.join(QStringLiteral(", "))));

    Bench bench(site, entries);
    using bench::Summary;
    auto ratioAtMost = [](double limit) {
        return [limit](const Summary& o, const Summary& p) { return p.median > 0 && o.median / p.median <= limit; };
    };
    const QString bareSide = QStringLiteral("bare QWebEngineView program + a playbin");
    Figure pick{QStringLiteral("pick latency"), QStringLiteral("ms"), {}, {},
                QStringLiteral("JS mouseover → C++ over a bare QWebChannel page"),
                QStringLiteral("median ≤ 1.2× plain, p95 ≤ 16 ms"),
                [](const Summary& o, const Summary& p) { return p.median > 0 && o.median / p.median <= 1.2 && o.p95 <= 16; },
                1, true};
    Figure firstAudio{QStringLiteral("time to first audio"), QStringLiteral("ms"), {}, {},
                      QStringLiteral("plain playbin: URL → first buffer"), QStringLiteral("≤ 1.5× plain and ≤ 60 ms"),
                      [](const Summary& o, const Summary& p) {
                          return p.median > 0 && o.median / p.median <= 1.5 && o.median <= 60;
                      }};
    Figure gap{QStringLiteral("gap between articles"), QStringLiteral("ms"), {}, {},
               QStringLiteral("playbin, next URI set on about-to-finish"), QStringLiteral("≤ 50 ms median"),
               [](const Summary& o, const Summary&) { return o.median <= 50; }, 1, false, false};
    Figure startup{QStringLiteral("start-up"), QStringLiteral("ms"), {}, {},
                   QStringLiteral("bare QWebEngineView program, same page"), QStringLiteral("≤ 1.15×"),
                   ratioAtMost(1.15), 0};
    TreeFigures tree{
        {QStringLiteral("CPU while reading, whole process tree"), QStringLiteral("s"), {}, {}, bareSide,
         QStringLiteral("≤ 1.2×"), ratioAtMost(1.2), 2},
        {QStringLiteral("CPU while reading, GUI thread"), QStringLiteral("s"), {}, {},
         QStringLiteral("the bare program's GUI thread"), QStringLiteral("≤ 2×"), ratioAtMost(2), 3},
        {QStringLiteral("CPU while reading, whole process tree"), QStringLiteral("s"), {}, {},
         QStringLiteral("gst-launch-1.0 playbin, one process per article, process start included"),
         QStringLiteral("≤ 1.5×"), ratioAtMost(1.5), 2},
        {QStringLiteral("CPU while reading, whole process tree"), QStringLiteral("s"), {}, {},
         QStringLiteral("mpv with the three addresses as its playlist, process start included"), QStringLiteral("—"),
         {}, 2},
        {QStringLiteral("wall time over the audio's length"), QStringLiteral("s"), {}, {},
         QStringLiteral("gst-launch-1.0 playbin, one process per article, process start included"),
         QStringLiteral("—"), {}, 2},
        {QStringLiteral("wall time over the audio's length"), QStringLiteral("s"), {}, {},
         QStringLiteral("mpv with the three addresses as its playlist, process start included"), QStringLiteral("—"),
         {}, 2},
        {QStringLiteral("memory (PSS) while reading"), QStringLiteral("MiB"), {}, {}, bareSide, QStringLiteral("≤ 1.2×"),
         ratioAtMost(1.2), 0},
        {QStringLiteral("wall time of the reading"), QStringLiteral("s"), {}, {}, bareSide, QStringLiteral("—"), {}, 2},
    };
    if (g_plan.readArticles != 3) {
        for (Figure* f : {&tree.cpuMpv, &tree.wallMpv})
            f->plainName.replace(QStringLiteral("three"), QString::number(g_plan.readArticles));
    }

    QElapsedTimer total;
    total.start();
    std::fprintf(stderr, "tellora-bench%s: start-up...\n", g_plan.quick ? " --quick" : "");
    bench.measureStartup(startup);
    std::fprintf(stderr, "tellora-bench: CPU and memory while reading... (%.0f s)\n", double(total.elapsed()) / 1000.0);
    QStringList notes;
    bench.measureTree(tree, notes);
    std::fprintf(stderr, "tellora-bench: picking, first audio and gaps in this process... (%.0f s)\n",
                 double(total.elapsed()) / 1000.0);
    bench.measureInProcess(pick, firstAudio, gap, notes);

    std::printf("TELLORA Brevilo benchmark%s — %s\n\n", g_plan.quick ? " (--quick: few samples, two articles)" : "",
                qPrintable(machineLine()));
    std::printf("Articles read: %s (site on %s). Each cell: median (min–max) over the runs; ratios are of the "
                "medians, both sides measured in this run.\n\n",
                qPrintable(entries.join(QStringLiteral(", "))), qPrintable(site.origin()));
    std::printf("| Figure | Ours | Plain alternative | Plain | Ratio | Target | Met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Figure* f : {&pick, &firstAudio, &gap, &startup, &tree.treeCpu, &tree.guiCpu, &tree.cpuGst,
                            &tree.cpuMpv, &tree.wallGst, &tree.wallMpv, &tree.memory, &tree.readWall}) {
        const bench::Summary o = bench::summarize(f->ours);
        const bench::Summary p = bench::summarize(f->plain);
        const QString ratio = (f->ratio && o.n && p.n && p.median > 0) ? fmt(o.median / p.median, 2) + QStringLiteral("×")
                                                           : QStringLiteral("—");
        const QString met = !f->met ? QStringLiteral("—")
                            : (o.n && p.n) ? (f->met(o, p) ? QStringLiteral("yes") : QStringLiteral("**no**"))
                                           : QStringLiteral("n/a");
        std::printf("| %s (%s), n=%d/%d | %s | %s | %s | %s | %s | %s |\n", qPrintable(f->name), qPrintable(f->unit), o.n,
                    p.n, qPrintable(cell(f->ours, f->decimals, f->p95)), qPrintable(f->plainName),
                    qPrintable(cell(f->plain, f->decimals, f->p95)), qPrintable(ratio), qPrintable(f->target),
                    qPrintable(met));
    }
    std::printf("\nWhere the time goes:\n\n");
    for (const QString& n : notes)
        std::printf("- %s\n", qPrintable(n));
    std::printf("\nWhole bench: %.0f s.\n", double(total.elapsed()) / 1000.0);
    return 0;
}

#include "tellora_bench.moc"
