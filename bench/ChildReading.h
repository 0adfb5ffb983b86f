#pragma once
// Following the benchmark's child processes: the lines they print, their end, and what one
// reading in a child of its own cost.
#include <QHash>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <functional>

namespace bench {

// This process's environment, the children's audio going to a real-time null sink.
QProcessEnvironment childEnvironment();

// Reads "<tag> <ns>" lines from a child until `tag` comes; 0 when it does not. `meanwhile` runs
// between reads.
std::int64_t waitForTag(QProcess& p, const char* tag, int timeoutMs, const std::function<void()>& meanwhile = {});

// Closes the child's stdin (it ends then) and waits for it, killing it if it stays.
void endChild(QProcess& p);

// What one reading in a child process of its own cost, from its "READING" to its "DONE": CPU
// (utime + stime) of the whole process tree, walked through /proc, and of each thread of its main
// process, wall time, peak PSS, and the GUI thread's wake-ups.
struct ChildReading {
    bool finished = false;
    double wall = 0;                 // s
    double tree = 0;                 // CPU s, the whole tree
    double gui = 0;                  // CPU s, the main process's first thread
    double peakPssMiB = 0;           // sampled every 200 ms while reading
    double wakeupsPerSecond = -1;    // the GUI thread's voluntary context switches
    QHash<QString, double> roles;    // CPU s by process ("main", Chromium's --type of a helper)
    QHash<QString, double> threads;  // CPU s of the main process's threads, by name, digits dropped

    // Adds this reading's CPU by process and by thread to the samples of a side.
    void addTo(QHash<QString, QList<double>>& rolesSamples, QHash<QString, QList<double>>& threadSamples) const;
};

// Follows a started child through its reading. `afterDone` runs once "DONE" came, while the child
// still lives (its figures are taken by then); the child is ended afterwards.
ChildReading followReading(QProcess& p, const std::function<void(int pid)>& afterDone = {});

// The largest medians of `users`, "name 0.12, name 0.03", at most `top` of them, none below 5 ms.
QString largestUsers(const QHash<QString, QList<double>>& users, int top = 8);

}  // namespace bench
