#pragma once
// The figures the bench reports and how it prints them: one Markdown table of each figure beside
// its plain alternative, then where the time goes.
#include "BenchCommon.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace bench {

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

// Median (min–max) of the samples, with the 95th percentile when asked; "—" without samples.
QString cell(const QList<double>& values, int decimals, bool p95 = false);

// The figures of the readings in processes of their own.
struct TreeFigures {
    Figure treeCpu, guiCpu, cpuGst, cpuMpv, wallGst, wallMpv, memory, readWall;
    // Beside the floor: the bare program that does the progress display and nothing else.
    Figure treeCpuFloor, guiCpuFloor;
    // The GUI thread's wake-ups per second while reading, and idle on the home page after
    // start-up and after "StopCancTutto".
    Figure wakeReading, wakeIdleStart, wakeIdleStop;
};

// The readings on an X server without a graphics processor: against the bare view + a playbin and
// the floor on the same server, and against the program with its page drawn through OpenGL.
struct XServerFigures {
    Figure treeCpu, guiCpu, treeCpuFloor, guiCpuFloor, treeCpuOpenGl;
};

// Every figure of the table, with its plain alternative and its target.
struct Figures {
    Figure pick, titles, firstAudio, gap, startup;
    TreeFigures tree;
    Figure sentences;  // a long article's sentences found, after its copy is whole
    XServerFigures x;
};
Figures defineFigures(int readArticles);

// The whole report on stdout.
void printReport(const Figures& figures, const QStringList& entries, const QString& origin,
                 const QStringList& notes, bool quick, const QElapsedTimer& total);

}  // namespace bench
