// The readings on a private X server without a graphics processor. Under the offscreen platform
// a window is never put together on a screen; on an X server it is, and with Mesa's software
// OpenGL (as in a virtual machine or a remote desktop) whatever goes through OpenGL runs on the
// processor, in llvmpipe's threads. Each side reads the same articles as in the offscreen runs,
// one after the other on the same server, taking turns at going first.
#include "ChildReading.h"
#include "ComparisonRuns.h"
#include "DesktopDriver.h"

#include <cstdio>

namespace bench {

namespace {

enum class Side { Program, Bare, Floor, ProgramOpenGl };
constexpr int kSides = 4;

const char* nameOf(Side side)
{
    return side == Side::ProgramOpenGl ? "program with its page drawn through OpenGL"
                                       : sideName(ReadingSide(int(side)));
}

// A private Xvfb for the children only: this process stays on the platform it started on.
QString startXServer(Children& children)
{
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    const QByteArray ownDisplay = qgetenv("DISPLAY");
    QString display;
    if (startXvfb(children))
        display = qEnvironmentVariable("DISPLAY");
    if (hadDisplay)
        qputenv("DISPLAY", ownDisplay);
    else
        qunsetenv("DISPLAY");
    return display;
}

}  // namespace

void Bench::measureTreeOnXServer(XServerFigures& f, QStringList& notes)
{
    Children children;
    const QString display = startXServer(children);
    if (display.isEmpty()) {
        std::fprintf(stderr, "the X server did not start: no readings on it\n");
        notes << QStringLiteral("On an X server: Xvfb did not start; no figures.");
        return;
    }
    QHash<QString, QList<double>> roles[kSides], threads[kSides];
    for (int run = 0; run < g_plan.treeRuns; ++run) {
        for (int k = 0; k < kSides; ++k) {
            const Side side = Side((k + run) % kSides);
            QProcessEnvironment env = childEnvironment();
            env.insert(QStringLiteral("DISPLAY"), display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            // A choice of the user's, which the program leaves alone: the page's view drawn as
            // Qt Quick draws by default, through OpenGL.
            if (side == Side::ProgramOpenGl)
                env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
            QProcess p;
            p.setProcessEnvironment(env);
            p.setStandardErrorFile(QProcess::nullDevice());
            setUpReading(p, side == Side::ProgramOpenGl ? ReadingSide::Program : ReadingSide(int(side)));
            p.start();
            const ChildReading r = followReading(p);
            if (!r.finished) {
                std::fprintf(stderr, "reading run %d of the %s on the X server did not finish\n", run, nameOf(side));
                continue;
            }
            r.addTo(roles[int(side)], threads[int(side)]);
            switch (side) {
            case Side::Program:
                f.treeCpu.ours << r.tree;
                f.guiCpu.ours << r.gui;
                f.treeCpuFloor.ours << r.tree;
                f.guiCpuFloor.ours << r.gui;
                f.treeCpuOpenGl.ours << r.tree;
                break;
            case Side::Bare:
                f.treeCpu.plain << r.tree;
                f.guiCpu.plain << r.gui;
                break;
            case Side::Floor:
                f.treeCpuFloor.plain << r.tree;
                f.guiCpuFloor.plain << r.gui;
                break;
            case Side::ProgramOpenGl:
                f.treeCpuOpenGl.plain << r.tree;
                break;
            }
        }
    }
    QStringList byThread;
    for (int s = 0; s < kSides; ++s)
        byThread << QStringLiteral("%1: %2").arg(QLatin1String(nameOf(Side(s))), largestUsers(threads[s]));
    notes << QStringLiteral("On the X server (%1, Mesa's llvmpipe), CPU s over the reading, main process by thread "
                            "(medians; llvmpipe- is Mesa's rasterizer threads): %2")
                 .arg(display, byThread.join(QStringLiteral("; ")));
}

}  // namespace bench
