/*
 * Defines each figure of the benchmark and prints them as a Markdown table with the notes below.
 * defineFigures gives every figure its texts, its precision and its test, with both sample lists
 * empty; the measuring code fills the lists, and printReport summarizes them, compares medians and
 * applies the test. A figure thus carries its own target, and the printing code knows none of the
 * limits. The target's text and the test are written separately, so a change to one has to be made
 * in the other too.
 */
#include "Report.h"

#include <cstdio>

namespace bench {

// Formats one side's samples as median (min–max), with the 95th percentile after the median when
// asked. A median of 12.34 between 10 and 15.5 reads 12.3 (10.0–15.5) with one decimal.
QString cell(const QList<double>& values, int decimals, bool p95)
{
    // A side with no samples shows a dash, so it cannot be mistaken for a measured zero.
    if (values.isEmpty())
        return QStringLiteral("—");
    const bench::Summary s = bench::summarize(values);
    // All values go into one arg call, which fills the places in a single pass and never looks for
    // markers inside a value already put in.
    if (p95)
        return QStringLiteral("%1, p95 %2 (%3–%4)")
            .arg(fmt(s.median, decimals), fmt(s.p95, decimals), fmt(s.min, decimals), fmt(s.max, decimals));
    return QStringLiteral("%1 (%2–%3)").arg(fmt(s.median, decimals), fmt(s.min, decimals), fmt(s.max, decimals));
}

// The fields are filled by position: name, unit, our samples, plain samples, the plain side's
// name, target, test, decimals, then the flags for p95 and for the ratio. readArticles changes
// only wording, not a limit.
Figures defineFigures(int readArticles)
{
    // Builds a test on the ratio of the medians. The limit is captured by value because the test
    // is used long after this call has returned. With 1.15, medians of 2200 and 2000 pass at 1.1,
    // while 2400 and 2000 fail at 1.2. A plain median of 0 fails and is never divided by.
    auto ratioAtMost = [](double limit) {
        return [limit](const Summary& o, const Summary& p) { return p.median > 0 && o.median / p.median <= limit; };
    };
    // A fixed ceiling on our own median; the plain side is shown for comparison but does not enter
    // the test.
    auto atMostPerSecond = [](double limit) { return [limit](const Summary& o, const Summary&) { return o.median <= limit; }; };
    const QString bareSide = QStringLiteral("bare QWebEngineView program + a playbin");
    const QString floorSide = QStringLiteral(
        "the floor: the bare program + a 30 ms display (QScrollBar 977×17, QLabel, one position read per tick)");
    const QString bareIdle = QStringLiteral("bare QWebEngineView program, same page, idle");
    // Both halves must hold: medians of 3.0 and 2.6 ms are within 1.2×, yet a p95 of 18 ms still
    // fails the figure. The final true prints the p95 that the test looks at.
    Figure pick{QStringLiteral("pick latency"), QStringLiteral("ms"), {}, {},
                QStringLiteral("JS mouseover → C++ over a bare QWebChannel page"),
                QStringLiteral("median ≤ 1.2× plain, p95 ≤ 16 ms"),
                [](const Summary& o, const Summary& p) { return p.median > 0 && o.median / p.median <= 1.2 && o.p95 <= 16; },
                1, true};
    // Judged by its slow end alone, so the p95 is printed too. The check on the count keeps an
    // empty summary from passing.
    Figure titles{QStringLiteral("Ctrl+T to the page's titles in the list, 1,000 article links"), QStringLiteral("ms"), {}, {},
                  QStringLiteral("the least a reading costs: a script in an isolated world hands the same links to C++"),
                  QStringLiteral("p95 ≤ 100 ms"), [](const Summary& o, const Summary&) { return o.n > 0 && o.p95 <= 100; },
                  1, true};
    // Being quicker than the plain playbin is not enough if the median is over 60 ms, and 60 ms is
    // not enough if the playbin is quicker.
    Figure firstAudio{QStringLiteral("time to first audio, first entry ready"), QStringLiteral("ms"), {}, {},
                      QStringLiteral("plain playbin: URL → first buffer"), QStringLiteral("≤ 1.0× plain and ≤ 60 ms"),
                      [](const Summary& o, const Summary& p) {
                          return p.median > 0 && o.median / p.median <= 1.0 && o.median <= 60;
                      }};
    // The last false leaves the ratio out: a gapless playbin can have a gap close to zero, and
    // dividing by that says little.
    Figure gap{QStringLiteral("gap between articles"), QStringLiteral("ms"), {}, {},
               QStringLiteral("playbin, next URI set on about-to-finish"), QStringLiteral("≤ 50 ms median"),
               [](const Summary& o, const Summary&) { return o.median <= 50; }, 1, false, false};
    Figure startup{QStringLiteral("start-up"), QStringLiteral("ms"), {}, {},
                   QStringLiteral("bare QWebEngineView program, same page"), QStringLiteral("≤ 1.15×"),
                   ratioAtMost(1.15), 0};
    // The order here has to match the members of TreeFigures. Several figures share a name and
    // differ only in what they are compared with, so two swapped entries would compile and print
    // under the wrong heading. An empty pair of braces in the test's place means the figure is
    // only reported, with a dash as its target.
    TreeFigures tree{
        {QStringLiteral("CPU while reading, whole process tree"), QStringLiteral("s"), {}, {}, bareSide,
         QStringLiteral("≤ 1.2×"), ratioAtMost(1.2), 2},
        {QStringLiteral("CPU while reading, GUI thread"), QStringLiteral("s"), {}, {},
         QStringLiteral("the bare program's GUI thread"), QStringLiteral("≤ 2×"), ratioAtMost(2), 3},
        {QStringLiteral("CPU while reading, whole process tree"), QStringLiteral("s"), {}, {},
         QStringLiteral("gst-launch-1.0 playbin, one process per article, process start included"),
         QStringLiteral("≤ 1.5×"), ratioAtMost(1.5), 2},
        {QStringLiteral("CPU while reading, whole process tree"), QStringLiteral("s"), {}, {},
         QStringLiteral("mpv with the three addresses as its playlist, process start included"), QStringLiteral("≤ 0.8×"),
         ratioAtMost(0.8), 2},
        {QStringLiteral("wall time over the audio's length"), QStringLiteral("s"), {}, {},
         QStringLiteral("gst-launch-1.0 playbin, one process per article, process start included"),
         QStringLiteral("—"), {}, 2},
        {QStringLiteral("wall time over the audio's length"), QStringLiteral("s"), {}, {},
         QStringLiteral("mpv with the three addresses as its playlist, process start included"), QStringLiteral("—"),
         {}, 2},
        {QStringLiteral("memory (PSS) while reading"), QStringLiteral("MiB"), {}, {}, bareSide, QStringLiteral("≤ 1.2×"),
         ratioAtMost(1.2), 0},
        {QStringLiteral("wall time of the reading"), QStringLiteral("s"), {}, {}, bareSide, QStringLiteral("—"), {}, 2},
        {QStringLiteral("CPU while reading, whole process tree"), QStringLiteral("s"), {}, {}, floorSide,
         QStringLiteral("≤ 1.2×"), ratioAtMost(1.2), 2},
        {QStringLiteral("CPU while reading, GUI thread"), QStringLiteral("s"), {}, {},
         QStringLiteral("the floor program's GUI thread"), QStringLiteral("≤ 1.3×"), ratioAtMost(1.3), 3},
        {QStringLiteral("GUI-thread wake-ups while reading"), QStringLiteral("/s"), {}, {}, floorSide,
         QStringLiteral("—"), {}, 1},
        {QStringLiteral("GUI-thread wake-ups, idle on the home page after start-up"), QStringLiteral("/s"), {}, {},
         bareIdle, QStringLiteral("≤ 2 /s"), atMostPerSecond(2), 1, false, false},
        {QStringLiteral("GUI-thread wake-ups, idle after \"StopCancTutto\""), QStringLiteral("/s"), {}, {}, bareIdle,
         QStringLiteral("≤ 2 /s"), atMostPerSecond(2), 1, false, false},
    };
    // The two mpv texts say three; with two articles they become "the 2 addresses". This has to be
    // done before tree is copied into the result.
    if (readArticles != 3) {
        for (Figure* f : {&tree.cpuMpv, &tree.wallMpv})
            f->plainName.replace(QStringLiteral("three"), QString::number(readArticles));
    }
    // Only our median is held to the limit; the bare decoding shows how much of it is decoding
    // alone.
    Figure sentences{QStringLiteral("sentences of a 10-minute article found, after its copy is whole"), QStringLiteral("ms"),
                     {}, {}, QStringLiteral("the same bytes only decoded, by a bare pipeline in this process"),
                     QStringLiteral("≤ 1000 ms"), [](const Summary& o, const Summary&) { return o.median <= 1000; }, 0};
    // On the private X server: the same readings, each side drawing its window as on a desktop
    // without a graphics processor.
    const QString onX = QStringLiteral(" on an X server, software OpenGL");
    const QString bareOnX = QStringLiteral("bare QWebEngineView program + a playbin, no progress display, same X server");
    const QString floorOnX = QStringLiteral("the floor (the bare program + the 30 ms display), same X server");
    // Also filled by position. The first two have a limit, wider than that of the same comparison
    // in the tree figures; the other three are for information.
    XServerFigures x{
        {QStringLiteral("CPU while reading") + onX + QStringLiteral(", whole process tree"), QStringLiteral("s"), {}, {},
         bareOnX, QStringLiteral("≤ 2×"), ratioAtMost(2), 2},
        {QStringLiteral("CPU while reading") + onX + QStringLiteral(", GUI thread"), QStringLiteral("s"), {}, {},
         QStringLiteral("the bare program's GUI thread, same X server"), QStringLiteral("≤ 3×"), ratioAtMost(3), 3},
        {QStringLiteral("CPU while reading") + onX + QStringLiteral(", whole process tree"), QStringLiteral("s"), {}, {},
         floorOnX, QStringLiteral("—"), {}, 2},
        {QStringLiteral("CPU while reading") + onX + QStringLiteral(", GUI thread"), QStringLiteral("s"), {}, {},
         QStringLiteral("the floor program's GUI thread, same X server"), QStringLiteral("—"), {}, 3},
        {QStringLiteral("CPU while reading") + onX + QStringLiteral(", whole process tree"), QStringLiteral("s"), {}, {},
         QStringLiteral("the program with its page drawn through OpenGL (QSG_RHI_BACKEND=opengl), same X server"),
         QStringLiteral("—"), {}, 2},
    };
    // The order has to match the members of Figures, and printReport unpacks them in the same
    // order.
    return {pick, titles, firstAudio, gap, startup, tree, sentences, x};
}

// Writes to standard output only and changes no figure. quick affects just the heading; the number
// of samples shows in each row.
void printReport(const Figures& figures, const QStringList& entries, const QString& origin,
                 const QStringList& notes, bool quick, const QElapsedTimer& total)
{
    // Names bound by position and by reference, so the sample lists are not copied.
    const auto& [pick, titles, firstAudio, gap, startup, tree, sentences, x] = figures;
    std::printf("TELLORA Brevilo benchmark%s — %s\n\n", quick ? " (--quick: few samples, two articles)" : "",
                qPrintable(machineLine()));
    std::printf("Articles read: %s (site on %s). Each cell: median (min–max) over the runs; ratios are of the "
                "medians, both sides measured in this run.\n\n",
                qPrintable(entries.join(QStringLiteral(", "))), qPrintable(origin));
    std::printf("| Figure | Ours | Plain alternative | Plain | Ratio | Target | Met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    // This list sets the order of the rows, which differs from the order of the definitions. A
    // figure left out of it is measured but not printed.
    for (const Figure* f : {&pick, &titles, &firstAudio, &gap, &startup, &tree.treeCpu, &tree.guiCpu, &tree.treeCpuFloor,
                            &tree.guiCpuFloor, &x.treeCpu, &x.guiCpu, &x.treeCpuFloor, &x.guiCpuFloor,
                            &x.treeCpuOpenGl, &tree.cpuGst, &tree.cpuMpv, &tree.wallGst, &tree.wallMpv, &tree.memory,
                            &tree.readWall, &tree.wakeReading, &tree.wakeIdleStart, &tree.wakeIdleStop, &sentences}) {
        // Computed for empty lists too, which is why the counts are checked below before a median
        // is used.
        const bench::Summary o = bench::summarize(f->ours);
        const bench::Summary p = bench::summarize(f->plain);
        // Needs samples on both sides and a plain median above zero: 55 against 50 gives 1.10×.
        // Figures that opt out of the ratio get a dash.
        const QString ratio = (f->ratio && o.n && p.n && p.median > 0) ? fmt(o.median / p.median, 2) + QStringLiteral("×")
                                                           : QStringLiteral("—");
        // A dash means no target was set, n/a that one side has no samples. Both sides are
        // required even where the test looks only at ours, so a run in which the plain side failed
        // never shows a yes.
        const QString met = !f->met ? QStringLiteral("—")
                            : (o.n && p.n) ? (f->met(o, p) ? QStringLiteral("yes") : QStringLiteral("**no**"))
                                           : QStringLiteral("n/a");
        // The seven cells have to match the header row above. The two counts are printed
        // separately because a failed run drops out on its own side only, as in n=20/19.
        std::printf("| %s (%s), n=%d/%d | %s | %s | %s | %s | %s | %s |\n", qPrintable(f->name), qPrintable(f->unit), o.n,
                    p.n, qPrintable(cell(f->ours, f->decimals, f->p95)), qPrintable(f->plainName),
                    qPrintable(cell(f->plain, f->decimals, f->p95)), qPrintable(ratio), qPrintable(f->target),
                    qPrintable(met));
    }
    // The notes follow in the order they were added, one bullet each; with none, the heading
    // stands alone.
    std::printf("\nWhere the time goes:\n\n");
    for (const QString& n : notes)
        std::printf("- %s\n", qPrintable(n));
    // The timer counts in milliseconds and was started by the caller, so the figure covers
    // everything since then.
    std::printf("\nWhole bench: %.0f s.\n", double(total.elapsed()) / 1000.0);
}

}  // namespace bench
