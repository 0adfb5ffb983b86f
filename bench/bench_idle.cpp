// What the program costs while it plays nothing, on a real sound server.
//
//   tellora-bench-idle [--idle-seconds N] [--app <another build of tellora-brevilo>]
//
// Starts a private PulseAudio (a null sink that suspends after 1 s of idling, as a desktop's
// sound server does after a few seconds), a private Xvfb and the demo site, then:
// 1. start latency: how long a new stream takes from PLAYING until the server takes its samples
//    (the sink's clock moves), on a suspended output, on one that just went idle, and on one that
//    another stream keeps running;
// 2. the real program (tellora-brevilo), driven with the X pointer as a user would: a newspaper
//    opened, then one title picked, then "Leggi tutto" until the article's end, then a reading
//    stopped with "StopCancTutto". It counts the streams playing (not corked) on the sound server
//    3 s after each, and the CPU of the program's process tree and of the sound server over
//    N s (15 by default) of idling before any pick, after the pick, after the reading (the
//    progress tick still runs) and after "StopCancTutto" then clears it.
//
// The program's window sits at 0,0 with no frame (no window manager); the positions below are
// those of its designed layout and of the demo site's first newspaper.
#include "BenchCommon.h"
#include "DesktopDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <functional>

#include <csignal>
#include <cstdio>

namespace {

using bench::clickAt;
using bench::moveTo;
using bench::Point;
using bench::run;

constexpr Point kFirstPaper{141, 253};   // "La Voce di Valbrina" on the home page
constexpr Point kFirstTitle{157, 247};   // the paper's first title
constexpr Point kSecondTitle{157, 295};  // and its second (a title already picked is not again)
constexpr Point kLeggiTutto{903, 21};
constexpr Point kStopCancTutto{903, 85};
constexpr Point kOutside{1200, 950};     // off the window

QString g_pulseServer;

void sleepMs(int ms)
{
    QThread::msleep(ulong(ms));
}

// The sound server's sink inputs: index and whether it is corked.
struct Streams {
    QHash<int, bool> corked;
    int playing() const
    {
        int n = 0;
        for (bool c : corked)
            n += c ? 0 : 1;
        return n;
    }
    int paused() const { return int(corked.size()) - playing(); }
};

Streams streams()
{
    Streams s;
    int index = -1;
    const QString text = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Sink Input #")))
            index = line.mid(12).toInt();
        else if (line.startsWith(QLatin1String("Corked:")) && index >= 0)
            s.corked[index] = line.endsWith(QLatin1String("yes"));
    }
    return s;
}

QString sinkState()
{
    const QString line = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                       QStringLiteral("sinks")}).trimmed();
    return line.split(QLatin1Char('\t')).value(4).trimmed();
}

bool waitFor(const std::function<bool()>& ready, int timeoutMs, int stepMs = 100)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (ready())
            return true;
        sleepMs(stepMs);
    }
    return ready();
}

// ---- 1. start latency ----------------------------------------------------------------------

// A playbin on the private server, from nothing to the moment its sink's clock moves, in ms.
double startLatencyMs(const QString& file)
{
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    gst_object_ref_sink(playbin);
    gchar* uri = gst_filename_to_uri(QFile::encodeName(file).constData(), nullptr);
    g_object_set(playbin, "uri", uri, "audio-sink", gst_element_factory_make("pulsesink", nullptr), nullptr);
    g_free(uri);
    const std::int64_t t0 = bench::nowNs();
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    double ms = -1;
    while (bench::nowNs() - t0 < 10 * std::int64_t(GST_SECOND)) {
        gint64 position = 0;
        if (gst_element_query_position(playbin, GST_FORMAT_TIME, &position) && position > 0) {
            ms = bench::nsToMs(bench::nowNs() - t0);
            break;
        }
        g_usleep(500);
    }
    // Long enough to be a real stream, then gone.
    g_usleep(300000);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return ms;
}

QString latencyLine(const char* what, const QList<double>& values)
{
    const bench::Summary s = bench::summarize(values);
    return QStringLiteral("  %1 median %2 ms, min %3, max %4 (n=%5)")
        .arg(QLatin1String(what), -34)
        .arg(bench::fmt(s.median), bench::fmt(s.min), bench::fmt(s.max))
        .arg(s.n);
}

QStringList measureStartLatency(const QString& file, int runs)
{
    QList<double> suspended, justIdle, awake;
    startLatencyMs(file);  // the first pipeline of a process loads the plugins
    for (int i = 0; i < runs; ++i) {
        waitFor([] { return sinkState() == QLatin1String("SUSPENDED"); }, 10000);
        sleepMs(500);
        suspended << startLatencyMs(file);
        sleepMs(100);  // the previous stream gone, the sink idle but not yet suspended
        justIdle << startLatencyMs(file);

        GstElement* keep = gst_parse_launch("audiotestsrc wave=silence is-live=true ! pulsesink", nullptr);
        gst_element_set_state(keep, GST_STATE_PLAYING);
        sleepMs(1000);
        awake << startLatencyMs(file);
        gst_element_set_state(keep, GST_STATE_NULL);
        gst_object_unref(keep);
    }
    return {latencyLine("suspended output (idle > 1 s):", suspended),
            latencyLine("output idle for 0.1 s:", justIdle),
            latencyLine("output kept running by a stream:", awake)};
}

// ---- 2. the program ------------------------------------------------------------------------


struct Cpu {
    double program = 0, server = 0;
};

Cpu idleCpu(int appPid, int serverPid, int seconds)
{
    const double p0 = bench::treeCpuSeconds(appPid), s0 = bench::processCpuSeconds(serverPid);
    sleepMs(seconds * 1000);
    return {bench::treeCpuSeconds(appPid) - p0, bench::processCpuSeconds(serverPid) - s0};
}

bool portServed(int port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return s.waitForConnected(500);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int idleSeconds = 15;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--idle-seconds")); at > 0)
        idleSeconds = qMax(1, args.value(at + 1).toInt());
    // Another build of the program (an older one, to compare).
    QString appBin = QStringLiteral(TELLORA_APP_BIN);
    if (const qsizetype at = args.indexOf(QStringLiteral("--app")); at > 0)
        appBin = args.value(at + 1);
    for (const char* tool : {"pulseaudio", "pactl", "Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "tellora-bench-idle: %s is missing (bench/install-bench-deps.sh)\n", tool);
            return 2;
        }
    }
    QTemporaryDir dir;
    bench::Children children;

    // The sound server, private to this run.
    g_pulseServer = QStringLiteral("unix:%1/native").arg(dir.path());
    QProcess* server = children.start(
        QStringLiteral("pulseaudio"),
        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=false", "-L",
         QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(dir.path()), "-L",
         "module-null-sink sink_name=rec rate=16000 channels=1", "-L", "module-suspend-on-idle timeout=1"});
    qputenv("PULSE_SERVER", g_pulseServer.toUtf8());
    if (!server || !waitFor([] { return !sinkState().isEmpty(); }, 10000)) {
        std::fprintf(stderr, "tellora-bench-idle: the private sound server did not start\n");
        return 1;
    }
    const int serverPid = int(server->processId());

    gst_init(nullptr, nullptr);
    std::printf("tellora-bench-idle: %s\n", qPrintable(bench::machineLine()));
    const QString article = QStringLiteral(TELLORA_SITE_ROOT "/Giornali/vocevalbrina/art01.mp3");
    std::printf("\nStart latency of a new stream (playbin, PLAYING until the sink's clock moves), private "
                "PulseAudio, null sink suspending after 1 s idle:\n%s\n",
                qPrintable(measureStartLatency(article, 10).join(QLatin1Char('\n'))));
    std::fflush(stdout);

    // The demo site where the program looks for it (unless something serves that port already).
    const QUrl origin(QStringLiteral(TELLORA_SITE_ORIGIN));
    if (!portServed(origin.port()))
        children.start(QStringLiteral(TELLORA_SITE_BIN),
                       {"--root", TELLORA_SITE_ROOT, "--port", QString::number(origin.port())});
    if (!waitFor([&] { return portServed(origin.port()); }, 10000)) {
        std::fprintf(stderr, "tellora-bench-idle: no demo site on %s\n", TELLORA_SITE_ORIGIN);
        return 1;
    }

    if (!bench::startXvfb(children)) {
        std::fprintf(stderr, "tellora-bench-idle: Xvfb did not start\n");
        return 1;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess* program = children.start(appBin, {}, env);
    if (!program || !waitFor([] {
            return !run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "TELLORA Brevilo"}).trimmed().isEmpty();
        }, 30000)) {
        std::fprintf(stderr, "tellora-bench-idle: the program's window did not appear\n");
        return 1;
    }
    const int appPid = int(program->processId());
    moveTo(kOutside);
    sleepMs(5000);  // the home page loads
    clickAt(kFirstPaper);
    sleepMs(3000);
    moveTo(kOutside);
    sleepMs(3000);

    QStringList lines;
    auto say = [&](const QString& line) {
        lines << line;
        std::fprintf(stderr, "%s\n", qPrintable(line));
    };
    auto streamLine = [&](const char* when) {
        const Streams s = streams();
        say(QStringLiteral("  %1 playing %2, paused (corked) %3, sink %4")
                .arg(QLatin1String(when), -38)
                .arg(s.playing())
                .arg(s.paused())
                .arg(sinkState()));
        return s;
    };
    say(QStringLiteral("Streams on the sound server:"));
    streamLine("before any pick (paper open):");
    QStringList cpu{QStringLiteral("CPU over %1 s of idling:").arg(idleSeconds)};
    const auto cpuNow = [&](const char* when) {
        const Cpu c = idleCpu(appPid, serverPid, idleSeconds);
        cpu << QStringLiteral("  %1 program tree %2 s, sound server %3 s")
                   .arg(QLatin1String(when), -38)
                   .arg(bench::fmt(c.program, 2), bench::fmt(c.server, 2));
        std::fprintf(stderr, "%s\n", qPrintable(cpu.last()));
    };
    cpuNow("before any pick:");

    // A pick is heard as its chime: a stream that comes and goes.
    const auto pick = [&](Point title) {
        const QList<int> known = streams().corked.keys();
        moveTo(title);
        const bool chimed = waitFor([&] {
            for (int index : streams().corked.keys())
                if (!known.contains(index))
                    return true;
            return false;
        }, 2000, 50);
        moveTo(kOutside);
        if (!chimed)
            say(QStringLiteral("  (no chime seen: the pick may have missed its title)"));
    };
    pick(kFirstTitle);
    sleepMs(3000);
    streamLine("3 s after one pick:");
    cpuNow("after one pick:");

    // A reading stopped midway (it empties the playlist).
    clickAt(kLeggiTutto);
    moveTo(kOutside);
    sleepMs(2500);
    if (streams().playing() == 0)
        say(QStringLiteral("  (nothing playing before \"StopCancTutto\")"));
    clickAt(kStopCancTutto);
    moveTo(kOutside);
    sleepMs(3000);
    streamLine("3 s after StopCancTutto while reading:");

    // The reading of one article, picked anew; its stream is the one that was not there before
    // the click.
    pick(kSecondTitle);
    sleepMs(2000);
    const QList<int> before = streams().corked.keys();
    clickAt(kLeggiTutto);
    moveTo(kOutside);
    int articleStream = -1;
    waitFor([&] {
        const Streams s = streams();
        for (auto it = s.corked.begin(); it != s.corked.end(); ++it)
            if (!before.contains(it.key()) && !it.value())
                articleStream = it.key();
        return articleStream >= 0;
    }, 20000);
    const bool ended = articleStream >= 0 && waitFor([&] {
        const Streams s = streams();
        return !s.corked.contains(articleStream) || s.corked.value(articleStream);
    }, 180000, 200);
    if (!ended)
        say(QStringLiteral("  (the article's stream was not seen to end)"));
    sleepMs(3000);
    streamLine("3 s after the reading's end:");
    cpuNow("after the reading:");

    if (articleStream < 0)
        say(QStringLiteral("  (no article was heard after \"Leggi tutto\")"));

    // The same window once the finished reading is cleared: the progress tick stops.
    clickAt(kStopCancTutto);
    moveTo(kOutside);
    sleepMs(3000);
    cpuNow("after StopCancTutto at the end:");

    std::printf("\nProgram: %s\n%s\n%s\n", qPrintable(appBin), qPrintable(lines.join(QLatin1Char('\n'))), qPrintable(cpu.join(QLatin1Char('\n'))));
    std::fflush(stdout);
    return 0;
}
