/*
 * Runs the program and its plain alternatives as child processes and files their cost as samples,
 * one list per side of each figure. Start-up and idle runs wait for a child's page-loaded tag; a
 * reading is handed to followReading, and after the three reading sides two command-line players
 * get the same addresses. The order of the sides changes from run to run, so that a drift in the
 * machine's load does not weigh on one side alone. A child that fails to reach its tag adds no
 * sample, so a list can be shorter than planned. g_plan is read while measuring and has to be set
 * before.
 */
#include "ComparisonRuns.h"

#include "ChildReading.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench {

Plan g_plan;

namespace {

// How long a child is left alone before its idle wake-ups are counted.
constexpr int kSettleMs = 2000;

// CPU (utime + stime, wait4) and wall time of one command run to its end, its output dropped.
struct RunCost {
    // Negative means that there is no valid cost; callers test cpu for it before using either
    // value.
    double cpu = -1;
    double wall = -1;
};

RunCost runToEnd(QList<QByteArray> args)
{
    // These pointers lead into the byte arrays of args, which is taken by value so that the
    // buffers are writable and outlive the spawn. The array must end with a null pointer.
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Stamped before the spawn, so that the wall time includes the process start.
    const std::int64_t t0 = bench::nowNs();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    // Reaps the child and returns the usage of this one process, with any descendants it waited
    // for itself, rather than a sum over all the children of the benchmark.
    wait4(pid, &status, 0, &usage);
    RunCost cost;
    cost.wall = double(bench::nowNs() - t0) / 1e9;
    // Seconds and microseconds are added apart, so no carry is needed: 1 s + 0 s and 600000 +
    // 700000 microseconds give 2.3 s.
    cost.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A command that failed or was killed may have played just a part, so its cost is thrown away.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return cost;
}

// `gst-launch-1.0 playbin` over the same addresses, one process after the other.
RunCost gstLaunchSequence(const QStringList& urls)
{
    // Starts from zeros, as the default of -1 would take a second off both sums.
    RunCost total{0, 0};
    for (const QString& url : urls) {
        // The sink and its property are one argument with a space inside; no shell is there to
        // split it. With sync=true the fakesink keeps to the clock, so the playing takes real
        // time.
        const RunCost one = runToEnd({"gst-launch-1.0", "-q", "playbin", "uri=" + url.toUtf8(),
                                      "audio-sink=fakesink sync=true"});
        // One failed address voids the whole sequence, since a partial sum can't be compared with
        // a full reading.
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
    // One process plays the whole list, so mpv pays for its start once, while gst-launch-1.0 pays
    // for it at every address.
    QList<QByteArray> args{"mpv", "--no-config", "--really-quiet", "--no-terminal", "--no-video", "--ao=null"};
    for (const QString& url : urls)
        args << url.toUtf8();
    return runToEnd(args);
}

// The length of each address as a paused playbin reports it, added up, in seconds.
double audioLengthSeconds(const QStringList& urls)
{
    // GStreamer must have been initialised in this process before this runs.
    double total = 0;
    for (const QString& url : urls) {
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        // With a queue behind the decoder the whole short file is parsed while paused.
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        // Zero lifts each limit of the queue, so it doesn't fill up and block the decoder while
        // the sink holds at its first buffer.
        g_object_set(queue, "max-size-time", guint64(0), "max-size-buffers", 0u, "max-size-bytes", 0u, nullptr);
        // The playbin takes over the floating references of sink and queue, so releasing the
        // playbin releases them too.
        g_object_set(playbin, "uri", url.toUtf8().constData(), "audio-sink", sink, "audio-filter", queue, nullptr);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        // Waits at most 5 s for the preroll. The result is not looked at, because the duration
        // query below decides.
        gst_element_get_state(playbin, nullptr, nullptr, 5 * GST_SECOND);
        // An MP3's length is known a little after preroll: ask until it answers.
        gint64 ns = -1;
        bool ok = false;
        // Up to 2000 tries with 1 ms between them, so an address that gives no length costs about
        // two seconds or a little more.
        for (int i = 0; i < 2000 && !ok; ++i) {
            ok = gst_element_query_duration(playbin, GST_FORMAT_TIME, &ns) && ns > 0;
            if (!ok)
                g_usleep(1000);
        }
        // An element has to be back in the NULL state before its last reference goes.
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
        if (!ok)
            return -1;
        total += double(ns) / 1e9;
    }
    return total;
}

// The GUI thread's wake-ups per second of a running child over `seconds`, counted while this
// process sleeps.
double idleWakeupsPerSecond(int pid, int seconds)
{
    const long long before = bench::threadWakeups(pid, pid);
    const std::int64_t t0 = bench::nowNs();
    QThread::msleep(ulong(seconds) * 1000);
    const long long after = bench::threadWakeups(pid, pid);
    if (before < 0 || after < 0)
        return -1;
    // Divides by the time that really passed, since a sleep can overrun: 50 switches in 5.0 s are
    // 10 per second.
    return double(after - before) / (double(bench::nowNs() - t0) / 1e9);
}

}  // namespace

void Bench::measureStartup(Figure& f)
{
    // One pair first to warm the file cache; not counted.
    for (int run = -1; run < g_plan.startRuns; ++run) {
        // In C++ -1 % 2 is -1, not 0, so the warm-up run counts as odd: the bare view goes first
        // there, the program in run 0, the bare view again in run 1.
        for (int k = 0; k < 2; ++k) {
            // Alternate which side starts first.
            const bool ours = (k == 0) == (run % 2 == 0);
            QProcess p;
            p.setProcessEnvironment(childEnvironment());
            // The tags are parsed from stdout, so error output must not be mixed into those lines.
            p.setProcessChannelMode(QProcess::SeparateChannels);
            p.setStandardErrorFile(QProcess::nullDevice());
            if (ours) {
                p.setProgram(QStringLiteral(TELLORA_BENCH_APP_BIN));
                p.setArguments({m_site.origin()});
            } else {
                p.setProgram(QStringLiteral(TELLORA_BENCH_BARE_BIN));
                p.setArguments({home()});
            }
            // The DOC line carries the child's own stamp of the same clock, so the time its line
            // spends in the pipe is not counted.
            const std::int64_t t0 = bench::nowNs();
            p.start();
            const std::int64_t doc = waitForTag(p, "DOC", 30000);
            if (doc && run >= 0)
                (ours ? f.ours : f.plain) << bench::nsToMs(doc - t0);
            if (!doc)
                std::fprintf(stderr, "start-up run %d: no DocumentComplete from %s\n", run, ours ? "program" : "bare view");
            // Waiting for the end keeps this child from loading the machine during the next
            // sample.
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    }
}

// Fills the idle figure for a freshly loaded home page. The bare view is not stopped after a
// reading, so its rate here also serves as the plain side of the after-stop figure, whose program
// side comes from measureTree.
void Bench::measureIdle(TreeFigures& f)
{
    for (int run = 0; run < g_plan.idleRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            const bool ours = (k == 0) == (run % 2 == 0);
            QProcess p;
            p.setProcessEnvironment(childEnvironment());
            p.setStandardErrorFile(QProcess::nullDevice());
            if (ours) {
                p.setProgram(QStringLiteral(TELLORA_BENCH_APP_BIN));
                p.setArguments({m_site.origin(), QStringLiteral("--stay")});
            } else {
                p.setProgram(QStringLiteral(TELLORA_BENCH_BARE_BIN));
                p.setArguments({home(), QStringLiteral("--stay")});
            }
            p.start();
            p.waitForStarted(5000);
            const int pid = int(p.processId());
            if (!waitForTag(p, "DOC", 30000)) {
                std::fprintf(stderr, "idle run %d: no home page from the %s\n", run, ours ? "program" : "bare view");
                endChild(p);
                continue;
            }
            QThread::msleep(kSettleMs);  // the page's own start-up work dies down
            const double perSecond = idleWakeupsPerSecond(pid, g_plan.idleSeconds);
            endChild(p);
            if (perSecond >= 0) {
                (ours ? f.wakeIdleStart.ours : f.wakeIdleStart.plain) << perSecond;
                if (!ours)
                    f.wakeIdleStop.plain << perSecond;
            }
        }
    }
}

// The program is given the entries as they are, the other two sides full addresses, joined by
// commas in both cases. The floor differs from the bare view by the --display flag alone.
void Bench::setUpReading(QProcess& p, ReadingSide side) const
{
    if (side == ReadingSide::Program) {
        p.setProgram(QStringLiteral(TELLORA_BENCH_APP_BIN));
        p.setArguments({m_site.origin(), QStringLiteral("--read"), m_entries.join(QLatin1Char(','))});
    } else {
        p.setProgram(QStringLiteral(TELLORA_BENCH_BARE_BIN));
        p.setArguments({home(), QStringLiteral("--play"), urls().join(QLatin1Char(','))});
        if (side == ReadingSide::Floor)
            p.setArguments(p.arguments() << QStringLiteral("--display"));
    }
}

void Bench::measureTree(TreeFigures& f, QStringList& notes)
{
    using Side = ReadingSide;
    QHash<QString, QList<double>> ourRoles, bareRoles, floorRoles, ourThreads, bareThreads, floorThreads;
    // Taken once, before the runs, as the addresses stay the same; -1 leaves out the wall-time
    // figures that depend on it.
    const double audioLength = audioLengthSeconds(urls());
    if (audioLength < 0)
        std::fprintf(stderr, "the articles' length is unknown\n");
    for (int run = 0; run < g_plan.treeRuns; ++run) {
        // Run 0 goes program, bare, floor; run 1 bare, floor, program; run 2 floor, program, bare.
        // The cast relies on ReadingSide having three values numbered from 0.
        for (int k = 0; k < 3; ++k) {
            // Each side goes first, second and third in turn.
            const Side side = Side((k + run) % 3);
            QProcess p;
            p.setProcessEnvironment(childEnvironment());
            p.setStandardErrorFile(QProcess::nullDevice());
            setUpReading(p, side);
            p.start();
            // After the reading: "StopCancTutto", and the program left idle on its page.
            double idleAfterStop = -1;
            // The callback runs inside this call, after the reading's figures are taken and before
            // the child is ended, so neither the stop nor the idle window adds to the reading's
            // cost.
            const ChildReading r = followReading(p, [&](int pid) {
                if (side != Side::Program)
                    return;
                p.write("stop\n");
                p.waitForBytesWritten(1000);
                if (waitForTag(p, "STOPPED", 10000)) {
                    QThread::msleep(kSettleMs);  // the stop chime plays out
                    idleAfterStop = idleWakeupsPerSecond(pid, g_plan.idleSeconds);
                }
            });
            if (!r.finished) {
                std::fprintf(stderr, "reading run %d of the %s did not finish\n", run, sideName(side));
                continue;
            }
            r.addTo(side == Side::Program ? ourRoles : side == Side::Bare ? bareRoles : floorRoles,
                    side == Side::Program ? ourThreads : side == Side::Bare ? bareThreads : floorThreads);
            // The floor has figures of its own and must not reach the shared ones below, where it
            // would count as the bare view.
            if (side == Side::Floor) {
                f.treeCpuFloor.plain << r.tree;
                f.guiCpuFloor.plain << r.gui;
                if (r.wakeupsPerSecond >= 0)
                    f.wakeReading.plain << r.wakeupsPerSecond;
                continue;
            }
            const bool ours = side == Side::Program;
            (ours ? f.memory.ours : f.memory.plain) << r.peakPssMiB;
            (ours ? f.readWall.ours : f.readWall.plain) << r.wall;
            (ours ? f.guiCpu.ours : f.guiCpu.plain) << r.gui;
            (ours ? f.treeCpu.ours : f.treeCpu.plain) << r.tree;
            // The program's one reading is the common side of several comparisons, so its values
            // are copied into the floor, gst-launch-1.0 and mpv figures.
            if (ours) {
                f.treeCpuFloor.ours << r.tree;
                f.guiCpuFloor.ours << r.gui;
                if (r.wakeupsPerSecond >= 0)
                    f.wakeReading.ours << r.wakeupsPerSecond;
                if (idleAfterStop >= 0)
                    f.wakeIdleStop.ours << idleAfterStop;
                f.cpuGst.ours << r.tree;
                f.cpuMpv.ours << r.tree;
                // What remains is the time beyond the sound itself: a reading of 12.5 s over 12.0
                // s of audio gives 0.5 s.
                if (audioLength >= 0) {
                    f.wallGst.ours << r.wall - audioLength;
                    f.wallMpv.ours << r.wall - audioLength;
                }
            }
        }
        // The players a user could run instead, from their own process start to their end.
        for (int k = 0; k < 2; ++k) {
            // The two players swap places too: gst-launch-1.0 goes first in even runs, mpv in odd
            // ones.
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
    // The idle and settle times are put in from the values used above, so the text follows a
    // change of either; 2000 ms prints as 2.0.
    notes << QStringLiteral("CPU s over the reading, by process (medians): program: %1; bare view + playbin: %2; "
                            "floor program: %3")
                 .arg(largestUsers(ourRoles), largestUsers(bareRoles), largestUsers(floorRoles))
          << QStringLiteral("CPU s over the reading, main process by thread (medians): program: %1; bare view + "
                            "playbin: %2; floor program: %3")
                 .arg(largestUsers(ourThreads), largestUsers(bareThreads), largestUsers(floorThreads))
          << QStringLiteral("GUI-thread wake-ups are its voluntary context switches (/proc/<pid>/task/<pid>/status: "
                            "each time it blocked and was woken; switches forced by the scheduler are left out), "
                            "per second of the reading, or over %1 s of idling that starts %2 s after the home page "
                            "loaded or after \"StopCancTutto\" was pressed at the end of the reading.")
                 .arg(g_plan.idleSeconds)
                 .arg(fmt(kSettleMs / 1000.0, 1));
}

}  // namespace bench
