/*
 * Opens the program's window on a generated page of 1,000 article links and times, over repeated
 * key presses, how long the list of titles takes to fill and get the keyboard. After each fill a
 * minimal script reads the same links from the same page for the plain side. Then the page is made
 * to add links by itself, first with the list open and then with it closed, while signal spies and
 * the thread's CPU clock record what that costs. The order matters: the growth changes the page
 * for good, so the timed fills have to come before it.
 */
#include "TitleList.h"

#include "InProcess.h"
#include "picking/TPageLinks.h"
#include "picking/TWebBrowser.h"
#include "shell/ErrorDisplay.h"
#include "shell/PageTitlesModel.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "shell/TPageTitles.h"
#include "support/LoopbackServer.h"
#include "ui_TFPlayListB.h"

#include <QListView>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdio>

namespace bench {

namespace {

// The sections share the links evenly, so kLinks has to be a multiple of kSections: 1000 / 20
// gives 50 titles in each. Otherwise the page would hold fewer than kLinks, and the waits for that
// exact count would fail.
constexpr int kLinks = 1000;
constexpr int kSections = 20;
constexpr int kFillRuns = 30;
constexpr int kGrowLinks = 300;      // one every kGrowEveryMs
constexpr int kGrowEveryMs = 10;

// Sends the window's error messages to stderr, so that no box waits for a click during a
// measurement.
class QuietErrors : public IErrorDisplay {
public:
    void showError(const QString& text) override { std::fprintf(stderr, "error box: %s\n", qPrintable(text)); }
};

// A newspaper page of 1,000 article titles in 20 sections, each a link around a title of some
// forty characters, with a summary and a link to the section beside them, as real papers have.
QString thousandTitles()
{
    QString body;
    for (int s = 0; s < kSections; ++s) {
        body += QStringLiteral("<h2>Sezione %1</h2><p><a href='/sezione%1.html'>Tutta la sezione</a></p><ul id='s%1'>").arg(s);
        for (int i = 0; i < kLinks / kSections; ++i) {
            // Numbers run on across the sections, so each address is different: title 7 of section
            // 3 is 3 × 50 + 7 = 157.
            const int n = s * (kLinks / kSections) + i;
            body += QStringLiteral("<li><a class='titolo' href='/Giornali/mille/art%1.mp3'>Notizia numero %1 della "
                                   "giornata, con titolo lungo</a><p>Sommario della notizia %1.</p></li>")
                        .arg(n);
        }
        body += QStringLiteral("</ul>");
    }
    return QStringLiteral("<!DOCTYPE html><html><head><title>Mille titoli</title></head><body>%1</body></html>").arg(body);
}

// Turns the event loop while it waits, since the page's answers and the key's effects arrive
// through it; false when the time runs out.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// The least a reading of the same links costs: a script in an isolated world that hands their
// addresses and texts to C++, and nothing else.
double plainReading(QWebEnginePage* page)
{
    bool done = false;
    std::int64_t end = 0;
    qsizetype count = 0;
    const std::int64_t start = nowNs();
    page->runJavaScript(QStringLiteral("Array.from(document.querySelectorAll('a')).filter(function (a) {"
                                       " return a.href.indexOf('/Giornali/') >= 0; }).map(function (a) {"
                                       " return [a.href, a.textContent]; })"),
                        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                            // Unpacking into plain string pairs is part of the measured time, so
                            // the stamp is taken after it.
                            QList<std::pair<QString, QString>> links;
                            for (const QVariant& item : v.toList()) {
                                const QVariantList f = item.toList();
                                links.append({f.value(0).toString(), f.value(1).toString()});
                            }
                            count = links.size();
                            end = nowNs();
                            done = true;
                        });
    // The count must match exactly. The links added by the growth further down have /Giornali/ in
    // their addresses too, so after it this would find more than 1,000 and give -1.
    if (!runUntil([&] { return done; }, 5000) || count != kLinks)
        return -1;
    return nsToMs(end - start);
}

}  // namespace

void measureTitleList(Figure& fill, QStringList& notes)
{
    // Declared before the window, so the server outlives the page that loads from it on each way
    // out of this function. The same holds for the error display, which the window's services only
    // point to.
    LoopbackServer site("127.0.0.1");
    site.page("/page15tellora_menu_acc.html", thousandTitles());
    if (!site.start()) {
        std::fprintf(stderr, "titles: no loopback server\n");
        return;
    }
    resetSharedState();
    QuietErrors errors;
    TFPlayListBServices services;
    services.errorDisplay = &errors;
    auto window = std::make_unique<TFPlayListB>(site.origin(), std::move(services));
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    Ui::TFPlayListB* ui = window->ui();
    QWebEngineView* view = ui->WebBrowser1->view();
    const QUrl home(window->homeAddress());
    // The address alone is not enough: the program must also have set its current document before
    // the first key press.
    if (!runUntil([&] { return CurrentDocument && view->url() == home; }, 20000)) {
        std::fprintf(stderr, "titles: the page of 1,000 titles did not load\n");
        return;
    }
    auto* titles = window->findChild<TPageTitles*>(QStringLiteral("PageTitles"));
    QListView* list = titles->list();

    // ---- Ctrl+T to the 1,000 titles in the list, and the keyboard in it ----
    QList<double> drawn;
    for (int run = 0; run < kFillRuns; ++run) {
        // The key goes to this list box, so each run starts from the same place, with the focus
        // taken back from the titles.
        ui->ListBox1->setFocus(Qt::OtherFocusReason);
        runUntil([&] { return ui->ListBox1->hasFocus(); }, 2000);
        const std::int64_t t0 = nowNs();
        QTest::keyClick(ui->ListBox1, Qt::Key_T, Qt::ControlModifier);
        // Both conditions are needed: the focus says that the list is open, the row count that it
        // is full. A run that misses them adds no sample to either side, and Escape closes the
        // list for the next one.
        if (!runUntil([&] { return list->hasFocus() && titles->model()->rowCount() == kLinks; }, 5000)) {
            std::fprintf(stderr, "titles run %d: the list did not fill (%d rows)\n", run, titles->model()->rowCount());
            QTest::keyClick(list, Qt::Key_Escape);
            continue;
        }
        fill.ours << nsToMs(nowNs() - t0);
        // Drawn too: the next repaint of the window after the fill.
        list->viewport()->repaint();
        // Counted from the key as well, so it contains the fill. repaint() paints before it
        // returns, which makes this stamp the end of the drawing.
        drawn << nsToMs(nowNs() - t0);
        QTest::keyClick(list, Qt::Key_Escape);
        QTest::qWait(50);
        const double plain = plainReading(view->page());
        if (plain >= 0)
            fill.plain << plain;
        QTest::qWait(50);
    }
    notes << QStringLiteral("title list: Ctrl+T → the %1 titles in the list and the keyboard in it, then drawn: %2 ms")
                 .arg(kLinks)
                 .arg(cell(drawn, 1, true));

    // ---- a page that adds a link every 10 ms while the list is open, and while it is closed ----
    auto grow = [&](bool open, int& reads, int& resets, int& inserts, double& cpuMs) {
        TPageLinks* links = ui->WebBrowser1->links();
        if (open) {
            QTest::keyClick(ui->ListBox1, Qt::Key_T, Qt::ControlModifier);
            runUntil([&] { return list->hasFocus(); }, 5000);
        }
        // The spies start once the wait for the focus is over, so what the opening itself
        // signalled before then is not counted.
        QSignalSpy readSpy(links, &TPageLinks::linksRead);
        QSignalSpy resetSpy(titles->model(), &QAbstractItemModel::modelReset);
        QSignalSpy insertSpy(titles->model(), &QAbstractItemModel::rowsInserted);
        const std::int64_t cpu0 = threadCpuNs();
        bool started = false;
        // The new items go to the end of the first section, so they land in the middle of the
        // page's links rather than after the last. The time and the counter in each address keep
        // the second growth's links apart from the first's.
        view->page()->runJavaScript(QStringLiteral("(function () { var n = 0; var ul = document.getElementById('s0');"
                                                   " var t = setInterval(function () {"
                                                   "  ul.insertAdjacentHTML('beforeend', \"<li><a href='/Giornali/nuove/\" + Date.now() + '-' + n +"
                                                   "   \".mp3'>Ultim'ora \" + n + \"</a></li>\");"
                                                   "  if (++n >= %1) clearInterval(t); }, %2); return true; })()")
                                        .arg(kGrowLinks)
                                        .arg(kGrowEveryMs),
                                    QWebEngineScript::MainWorld, [&](const QVariant&) { started = true; });
        runUntil([&] { return started; }, 2000);
        // Covers the 300 × 10 = 3,000 ms of additions, two of the delays after a change and half a
        // second to spare, so that late readings are still counted. The note below works out its
        // seconds from the same sum; change both together.
        QTest::qWait(kGrowLinks * kGrowEveryMs + 2 * TPageLinks::kAfterChangeMs + 500);
        cpuMs = nsToMs(threadCpuNs() - cpu0);
        reads = int(readSpy.count());
        resets = int(resetSpy.count());
        inserts = int(insertSpy.count());
        if (open)
            QTest::keyClick(list, Qt::Key_Escape);
    };
    int reads = 0, resets = 0, inserts = 0, closedReads = 0, closedResets = 0, closedInserts = 0;
    double cpuOpen = 0, cpuClosed = 0;
    grow(true, reads, resets, inserts, cpuOpen);
    // Read before the second growth, which would add its own links to the page.
    const int rowsAfter = titles->model()->rowCount();
    grow(false, closedReads, closedResets, closedInserts, cpuClosed);
    notes << QStringLiteral("title list, a page adding %1 links, one every %2 ms, while the list is open: %3 readings "
                            "of the page, %4 insertions into the list, %5 restarts of it, %6 rows at the end; GUI-thread "
                            "CPU %7 ms over the %8 s (%9 ms with the list closed, %10 readings then)")
                 .arg(kGrowLinks)
                 .arg(kGrowEveryMs)
                 .arg(reads)
                 .arg(inserts)
                 .arg(resets)
                 .arg(rowsAfter)
                 .arg(cpuOpen, 0, 'f', 0)
                 .arg(double(kGrowLinks * kGrowEveryMs + 2 * TPageLinks::kAfterChangeMs + 500) / 1000.0, 0, 'f', 1)
                 .arg(cpuClosed, 0, 'f', 0)
                 .arg(closedReads);
    // The window is destroyed first, so that nothing of it is still running when the shared state
    // is reset.
    window.reset();
    resetSharedState();
}

}  // namespace bench
