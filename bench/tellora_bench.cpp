// tellora-bench: figures of the real program beside plain alternatives measured in the same run,
// printed as one Markdown table. The demo site runs on a free loopback port (tellora-site).
//
// The parts: SinkCapture (audio timed at the sink), ComparisonRuns (the program and its plain
// alternatives in processes of their own, followed by ChildReading; XServerRuns: the same readings
// on a private X server), InProcess (picking, first audio and gaps measured in this process),
// TitleList (how soon a page's titles are listed), SentenceSpeed (how soon a long article's
// sentences are known) and Report (the figures, their targets and the table).
//
// This is a measuring tool, not a test: nothing here passes or fails on a time.
#include "BenchCommon.h"
#include "ComparisonRuns.h"
#include "InProcess.h"
#include "Report.h"
#include "SentenceSpeed.h"
#include "SinkCapture.h"
#include "TitleList.h"
#include "support/SiteServer.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>

using namespace bench;

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    // Every audio buffer of the program reaches a real-time null sink that signals it.
    qputenv("TELLORA_AUDIO_SINK",
            QByteArray("fakesink name=") + kProgramSinkName + " sync=true signal-handoffs=true");
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--quick") == 0) {
            g_plan = Plan::quickPlan();
        } else if (qstrcmp(argv[i], "--picking") == 0) {
            g_plan.pickingOnly = true;
        } else {
            std::fprintf(stderr, "usage: tellora-bench [--quick] [--picking]\n");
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

    Bench runs(site, entries);
    Figures figures = defineFigures(g_plan.readArticles);
    QElapsedTimer total;
    total.start();
    QStringList notes;
    if (!g_plan.pickingOnly) {
        std::fprintf(stderr, "tellora-bench%s: start-up...\n", g_plan.quick ? " --quick" : "");
        runs.measureStartup(figures.startup);
        std::fprintf(stderr, "tellora-bench: idle wake-ups on the home page... (%.0f s)\n", double(total.elapsed()) / 1000.0);
        runs.measureIdle(figures.tree);
        std::fprintf(stderr, "tellora-bench: CPU and memory while reading... (%.0f s)\n", double(total.elapsed()) / 1000.0);
        runs.measureTree(figures.tree, notes);
    }
    std::fprintf(stderr, "tellora-bench: picking, first audio and gaps in this process... (%.0f s)\n",
                 double(total.elapsed()) / 1000.0);
    runs.measureInProcess(figures.pick, figures.firstAudio, figures.gap, notes);
    std::fprintf(stderr, "tellora-bench: the list of the page's titles... (%.0f s)\n", double(total.elapsed()) / 1000.0);
    measureTitleList(figures.titles, notes);
    if (!g_plan.pickingOnly) {
        std::fprintf(stderr, "tellora-bench: the sentences of a long article... (%.0f s)\n",
                     double(total.elapsed()) / 1000.0);
        measureSentences(figures.sentences, notes, g_plan.quick ? 2 : 5);
        std::fprintf(stderr, "tellora-bench: CPU while reading on a private X server... (%.0f s)\n",
                     double(total.elapsed()) / 1000.0);
        runs.measureTreeOnXServer(figures.x, notes);
    }

    printReport(figures, entries, site.origin(), notes, g_plan.quick, total);
    return 0;
}
