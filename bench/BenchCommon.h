#pragma once
// What the benchmark's programs share: the environment, one clock for all processes, and the
// process-tree figures read from /proc.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include <gst/gst.h>

namespace bench {

// CLOCK_MONOTONIC is the same clock in every process of the machine, so a child can stamp an
// event and the parent can subtract its own start stamp.
inline std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline double nsToMs(std::int64_t ns)
{
    return double(ns) / 1e6;
}

// Offscreen, no GPU, and (as root only) WebEngine without its sandbox, which Chromium refuses to
// run as root. The program itself never turns the sandbox off; only these measuring runs do.
inline void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

// One line on stdout, flushed at once: the parent reads it while the child goes on.
inline void report(const char* tag, std::int64_t ns)
{
    std::printf("%s %lld\n", tag, static_cast<long long>(ns));
    std::fflush(stdout);
}

// ---- /proc ---------------------------------------------------------------------------------

// The process and all its descendants, found by walking the parent links of every process.
inline QList<int> processTree(int root)
{
    QHash<int, QList<int>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const int pid = e.toInt(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The command name may hold spaces and parentheses: fields start after the last ')'.
        const int close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children[fields[1].toInt()].append(pid);
    }
    QList<int> tree{root};
    for (int i = 0; i < tree.size(); ++i)
        tree += children.value(tree[i]);
    return tree;
}

// utime + stime of one process, in seconds (0 when it is gone).
inline double processCpuSeconds(int pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state(0) ppid(1) ... utime(11) stime(12).
    if (fields.size() < 13)
        return 0;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// What a process of the tree is: "main" for the root, Chromium's --type for WebEngine helpers.
inline QString processRole(int pid, int root)
{
    if (pid == root)
        return QStringLiteral("main");
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> args = f.readAll().split('\0');
    for (const QByteArray& a : args) {
        if (a.startsWith("--type="))
            return QString::fromUtf8(a.mid(7));
    }
    return QFileInfo(QString::fromUtf8(args.value(0))).fileName();
}

// CPU seconds of each process of the tree, by role (several helpers of one role add up).
inline QHash<QString, double> treeCpuByRole(int root)
{
    QHash<QString, double> out;
    for (int pid : processTree(root))
        out[processRole(pid, root)] += processCpuSeconds(pid);
    return out;
}

// CPU seconds of each thread of one process, by thread name with digits dropped (GStreamer's
// "queue0:src" and "queue1:src" add up); the process's first thread is "GUI thread". Taken from
// the scheduler's own count (schedstat, in nanoseconds) where the kernel has it: utime and stime
// come in clock ticks of 10 ms, as coarse as the GUI thread's whole reading on a quiet side.
inline QHash<QString, double> threadCpuByName(int pid)
{
    QHash<QString, double> out;
    const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(dir + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        QString name = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
        name.remove(QRegularExpression(QStringLiteral("[0-9]")));
        if (tid.toInt() == pid)
            name = QStringLiteral("GUI thread");
        QFile sched(dir + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        bool exact = false;
        if (sched.open(QIODevice::ReadOnly)) {
            const double ns = sched.readAll().split(' ').value(0).toDouble(&exact);
            if (exact)
                out[name] += ns / 1e9;
        }
        if (exact)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        out[name] += (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return out;
}

// How often a thread has gone to sleep and been woken: its voluntary context switches (it
// blocked in poll, a futex, a read...). Switches forced by the scheduler (nonvoluntary) are the
// machine's load, not wake-ups, and are left out. -1 when the thread is gone.
inline long long threadWakeups(int pid, int tid)
{
    QFile f(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLongLong();
    }
    return -1;
}

inline double treeCpuSeconds(int root)
{
    double sum = 0;
    for (int pid : processTree(root))
        sum += processCpuSeconds(pid);
    return sum;
}

// Proportional set size of one process, in MiB (0 when it is gone).
inline double processPssMiB(int pid)
{
    // /proc files report a size of 0: read them whole rather than asking for their end.
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

inline double treePssMiB(int root)
{
    double sum = 0;
    for (int pid : processTree(root))
        sum += processPssMiB(pid);
    return sum;
}

// ---- figures -------------------------------------------------------------------------------

struct Summary {
    int n = 0;
    double median = 0, min = 0, max = 0;
    double p95 = 0;  // nearest rank: the smallest value that at least 95 % of the runs do not exceed
};

inline Summary summarize(QList<double> values)
{
    Summary s;
    s.n = int(values.size());
    if (values.isEmpty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const qsizetype mid = values.size() / 2;
    s.median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    const qsizetype rank = (values.size() * 95 + 99) / 100;  // ceil(0.95 n)
    s.p95 = values[std::max<qsizetype>(rank, 1) - 1];
    return s;
}

// A figure as text with a fixed number of decimals.
inline QString fmt(double v, int decimals = 1)
{
    return QString::number(v, 'f', decimals);
}

// One line that says what the figures were measured on.
inline QString machineLine()
{
    QString memory;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QByteArray first = meminfo.readLine();
        memory = QStringLiteral("%1 GiB RAM").arg(fmt(first.mid(9).trimmed().split(' ').value(0).toDouble() / 1048576.0, 1));
    }
    gchar* gst = gst_version_string();
    const QString line = QStringLiteral("%1 cores, %2, Qt %3, %4, %5")
                             .arg(sysconf(_SC_NPROCESSORS_ONLN))
                             .arg(memory, QString::fromLatin1(qVersion()), QString::fromUtf8(gst),
                                  QDateTime::currentDateTime().toString(Qt::ISODate));
    g_free(gst);
    return line;
}

// The demo site server (tellora-site) as a child process on a free port, for as long as this
// lives; `origin` is where it listens.
class SiteProcess {
public:
    SiteProcess(const QString& program, const QStringList& arguments)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.start();
        m_process.waitForReadyRead(10000);
        origin = QString::fromUtf8(m_process.readLine()).trimmed().section(QStringLiteral("listening on "), 1);
        // The request log is not needed; keep the pipe from filling.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { m_process.readAll(); });
    }
    ~SiteProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    SiteProcess(const SiteProcess&) = delete;
    SiteProcess& operator=(const SiteProcess&) = delete;
    QString origin;

private:
    QProcess m_process;
};

}  // namespace bench
