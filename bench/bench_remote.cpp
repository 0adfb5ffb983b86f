// The reading against a far-away site: what background fetching and a waiting Open that keeps
// the window alive give, measured on the demo site served with and without a simulated distance.
//
//   tellora-bench-remote            runs everything and prints a Markdown section
//
// Figures (the program's real main window, in this process unless said otherwise):
// - "Leggi tutto" → first audio, articles picked 3 s before: on `tellora-site --latency-ms 80
//   --rate-kbps 2000` against plain loopback;
// - gap between articles (first buffer of k+1 rendered − end of article k's last buffer);
// - GUI-thread stall: lateness of a 10 ms heartbeat timer over a whole reading of three
//   articles, and while an Open waits on a server that never answers;
// - "Uscita" during that wait → process exit (a child process);
// - PSS of the process tree while reading ten picked articles, with and without the background
//   fetch (child processes).
//
// Every sink is `fakesink sync=true signal-handoffs=true` (TELLORA_AUDIO_SINK), timed by
// SinkCapture: an emission hook on its handoff signal stamps every buffer the reading's playbin
// renders, and a new stream group reaching that sink opens the next article, as the articles of
// a reading join one after another on one sink.
#include "BenchCommon.h"
#include "SinkCapture.h"
#include "WaitFor.h"

#include "reading/TMediaPlayer.h"
#include "support/SilentServer.h"
#include "support/SiteServer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <gst/gst.h>
#include <netinet/in.h>
#include <sys/socket.h>

using bench::AudioLog;
using bench::fmt;
using bench::Side;
using bench::Span;
using bench::waitFor;
using bench::machineLine;

namespace {

constexpr int kRuns = 4;               // readings per site for first audio, gaps and stalls
constexpr int kPickedAheadMs = 3000;   // articles picked this long before "Leggi tutto"

// ---- a heartbeat on the GUI thread ---------------------------------------------------------

struct Heartbeat {
    QTimer timer;
    std::int64_t last = 0;
    double maxLateMs = 0;
    bool on = false;
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const std::int64_t now = bench::nowNs();
            if (on && last)
                maxLateMs = std::max(maxLateMs, bench::nsToMs(now - last) - 10.0);
            last = now;
        });
        timer.start();
    }
    void begin()
    {
        maxLateMs = 0;
        last = 0;
        on = true;
    }
    double end()
    {
        on = false;
        return maxLateMs;
    }
};

// A click as the window system delivers it: to the window, at the control's place.
void clickThroughWindow(QWidget* control)
{
    QWidget* top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, control->mapTo(top, control->rect().center()));
}

// ---- servers -------------------------------------------------------------------------------

class Site : public bench::SiteProcess {
public:
    explicit Site(const QStringList& extra)
        : SiteProcess(QStringLiteral(TELLORA_SITE_BIN),
                      QStringList{QStringLiteral("--root"), QStringLiteral(TELLORA_SITE_ROOT), QStringLiteral("--port"),
                                  QStringLiteral("0")}
                          + extra)
    {
    }
};


// The shortest articles of the site (a reading of them is short; gaps are what matters).
QStringList shortestArticles(int n)
{
    QList<QPair<qint64, QString>> sized;
    for (const QString& a : SiteServer::articles())
        sized << qMakePair(QFileInfo(QStringLiteral(TELLORA_SITE_ROOT "/Giornali/") + a).size(), a);
    std::sort(sized.begin(), sized.end());
    QStringList out;
    for (int i = 0; i < n && i < sized.size(); ++i)
        out << sized[i].second;
    return out;
}

QString cell(const QList<double>& values, int decimals = 1)
{
    const bench::Summary s = bench::summarize(values);
    if (!s.n)
        return QStringLiteral("—");
    return QStringLiteral("%1 (%2–%3)").arg(fmt(s.median, decimals), fmt(s.min, decimals), fmt(s.max, decimals));
}

// ---- the figures measured in this process --------------------------------------------------

struct ReadingFigures {
    QList<double> firstAudio, gaps, stall;
};

struct Window {
    std::unique_ptr<TFPlayListB> w;
    explicit Window(const QString& origin)
    {
        resetSharedState();
        w = std::make_unique<TFPlayListB>(origin);
        w->show();
    }
    Ui::TFPlayListB* ui() const { return w->ui(); }
};

void readOnce(Window& win, const QStringList& entries, Heartbeat& beat, ReadingFigures& out)
{
    Ui::TFPlayListB* ui = win.ui();
    ui->btMCIStop->click();
    QTest::qWait(300);  // the stop chime plays out
    for (const QString& e : entries)
        ui->ListBox1->addItem(e);
    QTest::qWait(kPickedAheadMs);
    AudioLog::instance().clear();
    beat.begin();
    const std::int64_t t0 = bench::nowNs();
    ui->btMCILeggi->click();
    const QString last = QString::number(entries.size());
    const bool finished = waitFor([&] { return ui->NStrLink->text() == last && !ui->Image1->isHidden(); }, 60000);
    const double stall = beat.end();
    // What was heard, in order; an article opened ahead and let go of unplayed is not.
    QList<Span> spans;
    for (const Span& span : AudioLog::instance().spans(Side::Program))
        if (span.buffers > 0)
            spans << span;
    if (!finished || spans.size() != entries.size()) {
        std::fprintf(stderr, "a reading did not finish (%s; %d of %d articles heard)\n",
                     finished ? "it ended" : "it did not end in 60 s", int(spans.size()), int(entries.size()));
        return;
    }
    out.firstAudio << bench::nsToMs(spans[0].first - t0);
    for (int i = 1; i < spans.size(); ++i)
        out.gaps << bench::nsToMs(spans[i].first - spans[i - 1].lastEnd);
    out.stall << stall;
}

// The longest GUI-thread stall while an Open waits on a server that never answers, ended by
// "StopCancTutto" after `waitMs`.
double stallWhileWaiting(Heartbeat& beat, int waitMs)
{
    SilentServer silent;
    Window win(silent.origin());
    Ui::TFPlayListB* ui = win.ui();
    ui->ListBox1->addItem(QStringLiteral("muto/art01.mp3"));
    QTest::qWait(200);
    beat.begin();
    QTimer::singleShot(waitMs, win.w.get(), [ui] { clickThroughWindow(ui->btMCIStop); });
    clickThroughWindow(ui->btMCILeggi);
    // The Open does not hold the click: the wait goes on in the event loop until the stop.
    waitFor([ui] { return !ui->MediaPlayer1->isOpenPending() && ui->ListBox1->count() == 0; }, waitMs + 5000);
    const double stall = beat.end();
    QTest::qWait(300);
    return stall;
}

// ---- children ------------------------------------------------------------------------------

// Presses "Uscita" 1 s into an Open that waits on a silent server; prints "QUIT <ns>" first.
int quitChild()
{
    SilentServer silent;
    TFPlayListB window(silent.origin());
    window.show();
    Ui::TFPlayListB* ui = window.ui();
    ui->ListBox1->addItem(QStringLiteral("muto/art01.mp3"));
    QTimer::singleShot(300, &window, [ui, &window] {
        QTimer::singleShot(1000, &window, [ui] {
            bench::report("QUIT", bench::nowNs());
            clickThroughWindow(ui->Uscita);
        });
        clickThroughWindow(ui->btMCILeggi);
    });
    return qApp->exec();
}

// Reads the given entries (picked 3 s before); with `prefetch` off, the background fetch
// watches nothing, as before it existed. Prints "READING <ns>" and "DONE <ns>".
int readChild(const QString& origin, bool prefetch, const QStringList& entries)
{
    TFPlayListB window(origin);
    window.show();
    Ui::TFPlayListB* ui = window.ui();
    QStandardItemModel nothing;
    if (!prefetch)
        ui->MediaPlayer1->prefetchPlaylist(&nothing, origin, [](const QString& e) { return e; });
    for (const QString& e : entries)
        ui->ListBox1->addItem(e);
    QTest::qWait(kPickedAheadMs);
    bench::report("READING", bench::nowNs());
    ui->btMCILeggi->click();
    const QString last = QString::number(entries.size());
    waitFor([&] { return ui->NStrLink->text() == last && !ui->Image1->isHidden(); }, 180000);
    bench::report("DONE", bench::nowNs());
    return 0;
}

struct Child {
    QProcess p;
    QHash<QString, std::int64_t> stamps;
    void start(const QStringList& args)
    {
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments(args);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
    }
    void read()
    {
        while (p.canReadLine()) {
            const QList<QByteArray> parts = p.readLine().trimmed().split(' ');
            if (parts.size() == 2)
                stamps.insert(QString::fromLatin1(parts[0]), parts[1].toLongLong());
        }
    }
};

double peakPssWhileReading(const QString& origin, bool prefetch, const QStringList& entries)
{
    Child c;
    c.start({QStringLiteral("--read-child"), origin, prefetch ? QStringLiteral("1") : QStringLiteral("0"),
             entries.join(QLatin1Char(','))});
    double peak = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 240000) {
        c.p.waitForReadyRead(200);
        c.read();
        if (c.stamps.contains(QStringLiteral("DONE")))
            break;
        if (c.stamps.contains(QStringLiteral("READING")))
            peak = std::max(peak, bench::treePssMiB(int(c.p.processId())));
        if (c.p.state() == QProcess::NotRunning)
            break;
    }
    c.p.closeWriteChannel();
    c.p.kill();
    c.p.waitForFinished(5000);
    return peak;
}

double quitToExitMs()
{
    Child c;
    c.start({QStringLiteral("--quit-child")});
    QElapsedTimer clock;
    clock.start();
    while (c.p.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
        c.p.waitForReadyRead(20);
        c.read();
    }
    const std::int64_t exited = bench::nowNs();
    c.read();
    if (c.p.state() != QProcess::NotRunning) {
        c.p.kill();
        c.p.waitForFinished(3000);
        return -1;
    }
    // waitForReadyRead returns within 20 ms of the exit: the figure is at most that much high.
    return c.stamps.contains(QStringLiteral("QUIT")) ? bench::nsToMs(exited - c.stamps.value(QStringLiteral("QUIT"))) : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    qputenv("TELLORA_AUDIO_SINK",
            QByteArray("fakesink name=") + bench::kProgramSinkName + " sync=true signal-handoffs=true");
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--quit-child"))
        return quitChild();
    if (args.value(1) == QLatin1String("--read-child"))
        return readChild(args.value(2), args.value(3) == QLatin1String("1"),
                         args.value(4).split(QLatin1Char(','), Qt::SkipEmptyParts));

    AudioLog::instance().install();
    QElapsedTimer whole;
    whole.start();
    const QStringList three = shortestArticles(3);
    const QStringList ten = shortestArticles(10);
    qint64 tenBytes = 0;
    for (const QString& a : ten)
        tenBytes += QFileInfo(QStringLiteral(TELLORA_SITE_ROOT "/Giornali/") + a).size();

    Heartbeat beat;
    ReadingFigures loop, remote;
    {
        Site plain({});
        Site far({QStringLiteral("--latency-ms"), QStringLiteral("80"), QStringLiteral("--rate-kbps"),
                  QStringLiteral("2000")});
        Window plainWin(plain.origin), farWin(far.origin);
        QTest::qWait(1000);
        for (int run = 0; run < kRuns; ++run) {
            std::fprintf(stderr, "tellora-bench-remote: reading %d of %d...\n", run + 1, kRuns);
            // Alternate which site goes first.
            if (run % 2 == 0) {
                readOnce(plainWin, three, beat, loop);
                readOnce(farWin, three, beat, remote);
            } else {
                readOnce(farWin, three, beat, remote);
                readOnce(plainWin, three, beat, loop);
            }
        }
        plainWin.ui()->btMCIStop->click();
        farWin.ui()->btMCIStop->click();
        QTest::qWait(300);
    }
    std::fprintf(stderr, "tellora-bench-remote: a silent server...\n");
    QList<double> silentStall;
    for (int i = 0; i < 3; ++i)
        silentStall << stallWhileWaiting(beat, 3000);
    std::fprintf(stderr, "tellora-bench-remote: quitting during a wait...\n");
    QList<double> quit;
    for (int i = 0; i < 3; ++i)
        quit << quitToExitMs();
    std::fprintf(stderr, "tellora-bench-remote: memory while reading ten articles...\n");
    QList<double> pssBefore, pssNow;
    {
        Site plain({});
        for (int i = 0; i < 2; ++i) {
            // A child that never began its reading gives no sample.
            if (const double mib = peakPssWhileReading(plain.origin, false, ten); mib > 0)
                pssBefore << mib;
            if (const double mib = peakPssWhileReading(plain.origin, true, ten); mib > 0)
                pssNow << mib;
        }
    }

    const bool bothFirst = !remote.firstAudio.isEmpty() && !loop.firstAudio.isEmpty();
    const double ratio = bothFirst ? bench::summarize(remote.firstAudio).median / bench::summarize(loop.firstAudio).median : 0;
    const double tenMiB = double(tenBytes) / 1048576.0;
    const double pssLimit = bench::summarize(pssBefore).median + tenMiB + 0.1 * bench::summarize(pssBefore).median;
    // A row without a sample has met nothing.
    auto met = [](bool measured, bool ok) {
        if (!measured)
            return QStringLiteral("**not measured**");
        return ok ? QStringLiteral("yes") : QStringLiteral("**no**");
    };
    QList<double> remoteStall = remote.stall;

    std::printf("TELLORA Brevilo remote-site benchmark — %s\n\n", qPrintable(machineLine()));
    std::printf("Articles read: %s (three shortest); ten shortest for memory (%s KiB in all). "
                "Remote-like site: `tellora-site --latency-ms 80 --rate-kbps 2000`. Each cell: median (min–max).\n\n",
                qPrintable(three.join(QStringLiteral(", "))), qPrintable(fmt(double(tenBytes) / 1024.0, 0)));
    std::printf("| Figure | Remote-like site | Plain loopback | Target | Met |\n|---|---|---|---|---|\n");
    std::printf("| \"Leggi tutto\" → first audio (ms), picked 3 s before, n=%d/%d | %s | %s | ≤ 1.2× loopback (%s×) | %s |\n",
                int(remote.firstAudio.size()), int(loop.firstAudio.size()), qPrintable(cell(remote.firstAudio)),
                qPrintable(cell(loop.firstAudio)), qPrintable(bothFirst ? fmt(ratio, 2) : QStringLiteral("—")), qPrintable(met(bothFirst, ratio <= 1.2)));
    std::printf("| gap between articles (ms), n=%d/%d | %s | %s | ≤ 25 ms median | %s |\n", int(remote.gaps.size()),
                int(loop.gaps.size()), qPrintable(cell(remote.gaps)), qPrintable(cell(loop.gaps)),
                qPrintable(met(!remote.gaps.isEmpty(), bench::summarize(remote.gaps).median <= 25)));
    std::printf("| GUI-thread stall over a reading of three articles (ms, max lateness of a 10 ms timer), n=%d/%d | %s | %s | max ≤ 40 ms | %s |\n",
                int(remoteStall.size()), int(loop.stall.size()), qPrintable(cell(remoteStall)),
                qPrintable(cell(loop.stall)), qPrintable(met(!remoteStall.isEmpty(), bench::summarize(remoteStall).max <= 40)));
    std::printf("| GUI-thread stall while an Open waits 3 s on a server that never answers (ms), n=%d | %s | | max ≤ 100 ms | %s |\n",
                int(silentStall.size()), qPrintable(cell(silentStall)),
                qPrintable(met(!silentStall.isEmpty(), bench::summarize(silentStall).max <= 100)));
    std::printf("| \"Uscita\" during that wait → process exit (ms), n=%d | %s | | ≤ 1000 ms | %s |\n", int(quit.size()),
                qPrintable(cell(quit, 0)), qPrintable(met(!quit.isEmpty(), bench::summarize(quit).max <= 1000 && bench::summarize(quit).min >= 0)));
    std::printf("| PSS while reading ten picked articles (MiB), with the background fetch / without, n=%d/%d | | %s / %s | ≤ without + articles + 10%% (%s) | %s |\n",
                int(pssNow.size()), int(pssBefore.size()), qPrintable(cell(pssNow)), qPrintable(cell(pssBefore)),
                qPrintable(fmt(pssLimit)),
                qPrintable(met(!pssNow.isEmpty() && !pssBefore.isEmpty(), bench::summarize(pssNow).max <= pssLimit)));
    std::printf("\nWhole bench: %lld s.\n", static_cast<long long>(whole.elapsed() / 1000));
    return 0;
}
