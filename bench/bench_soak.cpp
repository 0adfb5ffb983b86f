// The soak: many short articles read through the real main window, playlist after playlist, to
// see whether memory comes back after each article.
//
//   tellora-bench-soak              500 articles in playlists of 10 (about five minutes)
//   tellora-bench-soak --quick      150 articles
//   tellora-bench-soak --articles N (a multiple of 10, at least 60)
//   tellora-bench-soak --same-page  every playlist picks the same ten articles of one page,
//                                   instead of ten new articles on a page of their own
//   tellora-bench-soak --trim       malloc_trim(0) before each figure (what the allocator keeps
//                                   but no longer uses then drops out of RSS)
//
// Each article is the same 0.3 s tone made with lame, at an address of its own, served by
// tellora-site from a generated root. Each playlist: the window opens the playlist's page, the
// pointer moves over its ten titles (each joins the playlist), "Leggi tutto" is clicked, the
// reading runs to the end of the tenth article, then "StopCancTutto" is clicked. All clicks and
// moves go to the window as the window system delivers them.
//
// Figures are of this process, which holds the window (the browser's pages run in helper
// processes of their own and are not counted): RSS and PSS from /proc, and the allocator's own
// view (mallinfo2: bytes in use, bytes it holds from the system). The first 50 articles warm the
// caches up; growth is counted from there to the last article.
#include "BenchCommon.h"
#include "WaitFor.h"

#include "picking/TWebBrowser.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cmath>
#include <malloc.h>

using bench::fmt;
using bench::waitFor;

namespace {

constexpr int kPerPlaylist = 10;
constexpr int kWarmArticles = 50;

// ---- the generated site --------------------------------------------------------------------

QString pageName(int playlist)
{
    return QStringLiteral("p%1").arg(playlist, 3, 10, QLatin1Char('0'));
}

QString articlePath(int playlist, int k)
{
    return QStringLiteral("soak/%1/a%2.mp3").arg(pageName(playlist)).arg(k);
}

// 0.3 s of a 2 kHz tone, 22050 Hz mono, through lame at 64 kbit/s: about 2.4 KB.
QByteArray makeTone(const QString& dir)
{
    constexpr int rate = 22050;
    constexpr int samples = rate * 3 / 10;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const auto v = qint16(8000 * std::sin(2 * M_PI * 2000.0 * i / rate));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray wav = "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(pcm.size())) + pcm;
    QFile w(dir + QStringLiteral("/tone.wav"));
    if (!w.open(QIODevice::WriteOnly) || w.write(wav) != wav.size())
        return {};
    w.close();
    QProcess lame;
    lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"),
                                         w.fileName(), dir + QStringLiteral("/tone.mp3")});
    if (!lame.waitForFinished(20000) || lame.exitCode() != 0)
        return {};
    QFile m(dir + QStringLiteral("/tone.mp3"));
    return m.open(QIODevice::ReadOnly) ? m.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The home page, and one page of ten titles per playlist, each title on a line of its own.
bool makeSite(const QString& root, int playlists, const QByteArray& tone)
{
    if (!writeFile(root + QStringLiteral("/page15tellora_menu_acc.html"),
                   "<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\"><title>Soak</title></head>"
                   "<body><p>Menu</p></body></html>"))
        return false;
    for (int p = 0; p < playlists; ++p) {
        QString items;
        for (int k = 0; k < kPerPlaylist; ++k) {
            items += QStringLiteral("<p style=\"margin:0;height:28px\"><a class=\"titolo\" href=\"/Giornali/%1\">Articolo %2</a></p>\n")
                         .arg(articlePath(p, k))
                         .arg(p * kPerPlaylist + k + 1);
            if (!writeFile(root + QStringLiteral("/Giornali/") + articlePath(p, k), tone))
                return false;
        }
        const QString html = QStringLiteral("<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\">"
                                            "<title>%1</title></head><body style=\"margin:0;padding:8px 40px;font:16px sans-serif\">\n%2</body></html>")
                                 .arg(pageName(p), items);
        if (!writeFile(root + QStringLiteral("/testate/") + pageName(p) + QStringLiteral(".html"), html.toUtf8()))
            return false;
    }
    return true;
}

// ---- memory --------------------------------------------------------------------------------

struct Memory {
    double rssMiB = 0, pssMiB = 0, heapUsedMiB = 0, heapHeldMiB = 0;
};

Memory measure(bool trim)
{
    // Objects whose deletion was deferred go first, as they would in an idle moment.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(300);
    if (trim)
        malloc_trim(0);
    Memory m;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                m.rssMiB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    m.pssMiB = bench::processPssMiB(int(getpid()));
    const struct mallinfo2 mi = mallinfo2();
    m.heapUsedMiB = double(mi.uordblks + mi.hblkhd) / 1048576.0;
    m.heapHeldMiB = double(mi.arena + mi.hblkhd) / 1048576.0;
    return m;
}

// ---- driving the window --------------------------------------------------------------------

// A click as the window system delivers it: to the window, at the control's place.
void clickThroughWindow(QWidget* control)
{
    QWidget* top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, control->mapTo(top, control->rect().center()));
}

class Driver {
public:
    Driver(TFPlayListB& window) : m_window(window), m_ui(window.ui()) {}

    QWebEngineView* view() const { return m_ui->WebBrowser1->view(); }

    bool showPage(const QUrl& url)
    {
        if (view()->url() != url)
            m_ui->WebBrowser1->Navigate(url.toString());
        return waitFor([&] { return CurrentDocument && view()->url() == url && m_loaded; }, 15000, 10);
    }

    void watchLoads()
    {
        QObject::connect(view(), &QWebEngineView::loadStarted, [this] { m_loaded = false; });
        QObject::connect(view(), &QWebEngineView::loadFinished, [this](bool) { m_loaded = true; });
    }

    // Where the page's titles are, in the view's coordinates.
    QList<QPoint> titlePoints()
    {
        bool done = false;
        QVariant result;
        view()->page()->runJavaScript(
            QStringLiteral("JSON.stringify(Array.from(document.querySelectorAll('a.titolo')).map(function (a) {"
                           "  var r = a.getBoundingClientRect(); return [r.left + 6, r.top + r.height / 2]; }))"),
            QWebEngineScript::MainWorld, [&](const QVariant& v) {
                result = v;
                done = true;
            });
        waitFor([&] { return done; }, 5000);
        QList<QPoint> points;
        for (const QJsonValue& v : QJsonDocument::fromJson(result.toString().toUtf8()).array())
            points << QPoint(qRound(v.toArray().at(0).toDouble()), qRound(v.toArray().at(1).toDouble()));
        return points;
    }

    // Onto a title from the page's left margin (a move to where the pointer already is would not
    // reach the page), until the playlist has one more entry.
    bool pick(const QPoint& viewPoint, int expectedCount)
    {
        QWindow* handle = m_window.windowHandle();
        for (int attempt = 0; attempt < 10; ++attempt) {
            QTest::mouseMove(handle, view()->mapTo(&m_window, QPoint(1, viewPoint.y())));
            QTest::mouseMove(handle, view()->mapTo(&m_window, viewPoint));
            if (waitFor([&] { return m_ui->ListBox1->count() >= expectedCount; }, 500))
                return true;
        }
        return false;
    }

    // "Leggi tutto", then the end of the last article: its number shown with the idle picture.
    bool readAll()
    {
        const QString last = QString::number(m_ui->ListBox1->count());
        clickThroughWindow(m_ui->btMCILeggi);
        return waitFor([&] { return m_ui->NStrLink->text() == last && !m_ui->Image1->isHidden()
                                    && m_ui->Image3->isHidden(); },
                       30000);
    }

    bool stopAll()
    {
        clickThroughWindow(m_ui->btMCIStop);
        return waitFor([&] { return m_ui->ListBox1->count() == 0; }, 5000);
    }

private:
    TFPlayListB& m_window;
    Ui::TFPlayListB* m_ui;
    bool m_loaded = false;
};

}  // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int articles = args.contains(QStringLiteral("--quick")) ? 150 : 500;
    if (const int at = int(args.indexOf(QStringLiteral("--articles"))); at > 0)
        articles = args.value(at + 1).toInt();
    const bool samePage = args.contains(QStringLiteral("--same-page"));
    const bool trim = args.contains(QStringLiteral("--trim"));
    if (articles < kWarmArticles + kPerPlaylist || articles % kPerPlaylist) {
        std::fprintf(stderr, "--articles: a multiple of %d, at least %d\n", kPerPlaylist, kWarmArticles + kPerPlaylist);
        return 2;
    }
    const int playlists = articles / kPerPlaylist;

    QTemporaryDir root;
    const QByteArray tone = makeTone(root.path());
    if (tone.isEmpty() || !makeSite(root.path(), samePage ? 1 : playlists, tone)) {
        std::fprintf(stderr, "cannot make the soak site (is lame installed?)\n");
        return 1;
    }
    bench::SiteProcess site(QStringLiteral(TELLORA_SITE_BIN),
                            {QStringLiteral("--root"), root.path(), QStringLiteral("--port"), QStringLiteral("0")});
    if (site.origin.isEmpty()) {
        std::fprintf(stderr, "the site server did not start\n");
        return 1;
    }

    TFPlayListB window(site.origin);
    Driver driver(window);
    driver.watchLoads();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !driver.showPage(QUrl(window.homeAddress()))) {
        std::fprintf(stderr, "the home page did not load\n");
        return 1;
    }

    std::printf("## Soak: %d articles of 0.3 s (%lld bytes each) in playlists of %d%s%s\n\n", articles,
                static_cast<long long>(tone.size()), kPerPlaylist,
                samePage ? ", the same ten articles every time" : ", ten new articles on a page of their own",
                trim ? ", malloc_trim before each figure" : "");
    std::printf("%s\n\n", qPrintable(bench::machineLine()));
    std::printf("| after article | RSS (MiB) | PSS (MiB) | heap in use (MiB) | heap held (MiB) | seconds |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    auto row = [&](int n, const Memory& m) {
        std::printf("| %d | %s | %s | %s | %s | %s |\n", n, qPrintable(fmt(m.rssMiB)), qPrintable(fmt(m.pssMiB)),
                    qPrintable(fmt(m.heapUsedMiB)), qPrintable(fmt(m.heapHeldMiB)),
                    qPrintable(fmt(clock.elapsed() / 1000.0, 0)));
        std::fflush(stdout);
    };
    row(0, measure(trim));

    Memory warm, last;
    int failures = 0;
    for (int p = 0; p < playlists; ++p) {
        const int page = samePage ? 0 : p;
        const QUrl url(site.origin + QStringLiteral("/testate/") + pageName(page) + QStringLiteral(".html"));
        if (!driver.showPage(url)) {
            std::fprintf(stderr, "playlist %d: page %s did not load\n", p + 1, qPrintable(url.toString()));
            return 1;
        }
        const QList<QPoint> titles = driver.titlePoints();
        if (titles.size() != kPerPlaylist) {
            std::fprintf(stderr, "playlist %d: %lld titles found\n", p + 1, static_cast<long long>(titles.size()));
            return 1;
        }
        for (int k = 0; k < kPerPlaylist; ++k) {
            if (!driver.pick(titles[k], k + 1)) {
                std::fprintf(stderr, "playlist %d: title %d not picked\n", p + 1, k + 1);
                return 1;
            }
        }
        if (!driver.readAll()) {
            ++failures;
            std::fprintf(stderr, "playlist %d: the reading did not reach its end within 30 s\n", p + 1);
        }
        if (!driver.stopAll()) {
            std::fprintf(stderr, "playlist %d: \"StopCancTutto\" did not empty the playlist\n", p + 1);
            return 1;
        }
        const int done = (p + 1) * kPerPlaylist;
        if (done == kWarmArticles || done == articles || done % 50 == 0) {
            const Memory m = measure(trim);
            row(done, m);
            if (done == kWarmArticles)
                warm = m;
            if (done == articles)
                last = m;
        }
    }

    const int counted = articles - kWarmArticles;
    const double growth = last.rssMiB - warm.rssMiB;
    std::printf("\nFrom article %d to %d: RSS %+.1f MiB (%+.1f KiB per article), PSS %+.1f MiB, heap in use %+.1f MiB "
                "(%+.1f KiB per article), heap held %+.1f MiB. Target: RSS grows ≤ 5 MiB over articles 50–500 "
                "(≤ %.1f MiB over these %d): %s.%s\n",
                kWarmArticles, articles, growth, growth * 1024 / counted, last.pssMiB - warm.pssMiB,
                last.heapUsedMiB - warm.heapUsedMiB, (last.heapUsedMiB - warm.heapUsedMiB) * 1024 / counted,
                last.heapHeldMiB - warm.heapHeldMiB, 5.0 * counted / 450, counted,
                growth <= 5.0 * counted / 450 ? "met" : "missed",
                failures ? qPrintable(QStringLiteral(" %1 readings did not reach their end.").arg(failures)) : "");
    return 0;
}
