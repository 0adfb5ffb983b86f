/*
 * Turns a child process that prints tagged time stamps into cost figures. followReading leads: it
 * blocks in waitForTag for the start and end tags, takes /proc figures after each, and subtracts
 * the first set from the second. Those figures need the child alive, so endChild comes after them.
 * addTo gathers the results of several runs in sample lists, which largestUsers boils down to
 * medians.
 */
#include "ChildReading.h"

#include "BenchCommon.h"

#include <QElapsedTimer>

#include <algorithm>

namespace bench {

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TELLORA_AUDIO_SINK"), QStringLiteral("fakesink"));
    return env;
}

// Lines ahead of the wanted tag are read and dropped, so tags must be waited for in the order the
// child prints them.
std::int64_t waitForTag(QProcess& p, const char* tag, int timeoutMs, const std::function<void()>& meanwhile)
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
        // Checked after the buffered lines are drained, so a tag printed just before the child
        // ended is still found.
        if (p.state() == QProcess::NotRunning)
            return 0;
        if (meanwhile)
            meanwhile();
        // A callback is given a wait of up to 200 ms, which paces the memory sampling; output from
        // the child cuts the wait short.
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

ChildReading followReading(QProcess& p, const std::function<void(int pid)>& afterDone)
{
    ChildReading r;
    p.waitForStarted(5000);
    const int pid = int(p.processId());
    const std::int64_t reading = waitForTag(p, "READING", 30000);
    const QHash<QString, double> roles0 = bench::treeCpuByRole(pid);
    const QHash<QString, double> threads0 = bench::threadCpuByName(pid);
    const long long wake0 = bench::threadWakeups(pid, pid);
    const std::int64_t done =
        waitForTag(p, "DONE", 60000, [&] { r.peakPssMiB = std::max(r.peakPssMiB, bench::treePssMiB(pid)); });
    const QHash<QString, double> roles1 = bench::treeCpuByRole(pid);
    const QHash<QString, double> threads1 = bench::threadCpuByName(pid);
    const long long wake1 = bench::threadWakeups(pid, pid);
    r.peakPssMiB = std::max(r.peakPssMiB, bench::treePssMiB(pid));
    if (done && afterDone)
        afterDone(pid);
    endChild(p);
    if (!reading || !done)
        return r;
    r.finished = true;
    r.wall = bench::nsToMs(done - reading) / 1000.0;
    // A role that first appears during the reading counts from 0. One that had 1.20 s before and
    // 1.50 s after is charged 0.30 s.
    for (auto it = roles1.begin(); it != roles1.end(); ++it) {
        r.roles[it.key()] = it.value() - roles0.value(it.key());
        r.tree += r.roles[it.key()];
    }
    for (auto it = threads1.begin(); it != threads1.end(); ++it)
        r.threads[it.key()] = it.value() - threads0.value(it.key());
    r.gui = r.threads.value(QStringLiteral("GUI thread"));
    if (wake0 >= 0 && wake1 >= 0 && r.wall > 0)
        r.wakeupsPerSecond = double(wake1 - wake0) / r.wall;
    return r;
}

void ChildReading::addTo(QHash<QString, QList<double>>& roles, QHash<QString, QList<double>>& threadsByName) const
{
    for (auto it = this->roles.begin(); it != this->roles.end(); ++it)
        roles[it.key()] << it.value();
    for (auto it = threads.begin(); it != threads.end(); ++it)
        threadsByName[it.key()] << it.value();
}

QString largestUsers(const QHash<QString, QList<double>>& users, int top)
{
    QList<std::pair<double, QString>> ranked;
    for (auto it = users.begin(); it != users.end(); ++it)
        ranked.append({bench::summarize(it.value()).median, it.key()});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList parts;
    for (const auto& [median, name] : ranked.mid(0, top)) {
        // Below this the two decimals would print as 0.00.
        if (median >= 0.005)
            parts << QStringLiteral("%1 %2").arg(name, fmt(median, 2));
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace bench
