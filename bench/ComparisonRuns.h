#pragma once
// The comparison runs: the program and its plain alternatives, each in processes of their own
// (start-up; CPU, memory and wall time of a reading), and the plan of how many samples each
// figure takes.
#include "Report.h"
#include "support/SiteServer.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace bench {

// How many samples each figure takes. The full run is the reference; --quick takes fewer (and
// reads two articles instead of three) to finish within a minute for everyday use.
struct Plan {
    bool quick = false;
    bool pickingOnly = false;  // --picking: the pick latency and the list of titles, nothing else
    int pickRuns = 50;     // hovers over the first ten titles of one paper, round after round
    int readRuns = 5;      // time to first audio and gaps (in this process)
    int startRuns = 7;     // start-up, each a pair of processes
    int treeRuns = 5;      // CPU and memory, each a reading by the program and by the plain sides
    int readArticles = 3;  // the shortest articles of the site
    int idleRuns = 3;      // idle wake-ups on the home page, each a pair of processes
    int idleSeconds = 5;   // how long each idle window is counted

    static Plan quickPlan()
    {
        Plan p;
        p.quick = true;
        p.pickRuns = 20;
        p.readRuns = 1;
        p.startRuns = 2;
        p.treeRuns = 1;
        p.readArticles = 2;
        p.idleRuns = 1;
        p.idleSeconds = 3;
        return p;
    }
};
extern Plan g_plan;

// Who reads the articles in a child process: the program, the bare view + a playbin, or the same
// with the least 30 ms progress display (the floor).
enum class ReadingSide { Program, Bare, Floor };
inline const char* sideName(ReadingSide side)
{
    return side == ReadingSide::Program ? "program" : side == ReadingSide::Bare ? "bare view" : "floor program";
}

// Runs the measurements against the demo site. The figures from child processes are taken in
// ComparisonRuns.cpp, those of this process (picking, first audio, gaps) in InProcess.cpp.
class Bench {
public:
    Bench(SiteServer& site, QStringList readEntries) : m_site(site), m_entries(std::move(readEntries)) {}

    void measureStartup(Figure& f);
    void measureTree(TreeFigures& f, QStringList& notes);
    void measureIdle(TreeFigures& f);
    // The readings again on a private X server without a graphics processor (Xvfb: OpenGL is Mesa's
    // software renderer), where a window is put together on the screen as a user's is. Defined
    // in XServerRuns.cpp.
    void measureTreeOnXServer(XServerFigures& f, QStringList& notes);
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
    // The child's program and arguments for a reading by `side`.
    void setUpReading(QProcess& p, ReadingSide side) const;
    void plainReading(QList<double>& firstAudio, QList<double>& gaps, QList<double>& prerollToFirst);

    SiteServer& m_site;
    QStringList m_entries;
};

}  // namespace bench
