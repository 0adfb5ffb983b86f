#pragma once
// What the benchmark's programs share: the environment, one clock for all processes, and the
// process-tree figures read from /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <unistd.h>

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
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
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
    return s;
}

}  // namespace bench
