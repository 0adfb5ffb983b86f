// Picking when things go wrong: the page's renderer dies, a page tries to hide hovers from the
// program, frames nest, a load fails.

#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/PickingSession.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <csignal>

namespace {

const QString kHomePath = QStringLiteral("/page15tellora_menu_acc.html");
const QString kHome = QStringLiteral("<html><body>menu</body></html>");

// A page that does everything it can to keep mouse-overs to itself: its first script, before
// anything else, stops every pointer event on the window and the document in both phases, on
// the root element, the body and the links (inline handlers too), and spoils the methods a late
// listener would use. It counts what it stopped.
const QString kHostilePage = QStringLiteral(R"HTML(<!DOCTYPE html><html><head><script>
  window.stopped = 0;
  var stop = function (e) { window.stopped++; e.stopImmediatePropagation(); e.stopPropagation(); e.preventDefault(); return false; };
  ['mouseover', 'mouseenter', 'pointerover', 'pointerenter', 'mousemove', 'pointermove', 'click'].forEach(function (k) {
    [window, document, document.documentElement].forEach(function (t) {
      t.addEventListener(k, stop, true);
      t.addEventListener(k, stop, false);
    });
  });
  window.onmouseover = stop;
  document.onmouseover = stop;
  EventTarget.prototype.addEventListener = function () {};
  Event.prototype.composedPath = function () { return []; };
</script></head>
<body style="margin:0" onmouseover="event.stopImmediatePropagation(); return false">
<p><a id="one" href="/Giornali/ostile/uno.mp3" onmouseover="event.stopPropagation(); return false" style="display:block;height:30px">Uno</a></p>
<p><a id="two" href="/Giornali/ostile/due.mp3" onmouseover="return false" style="display:block;height:30px">Due</a></p>
<p><a id="three" href="/Giornali/ostile/tre.mp3" style="display:block;height:30px">Tre</a></p>
</body></html>)HTML");

}  // namespace

class TestPickingRobustness : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { session.reset(); }

    void rendererDeathReloadsAndRehooks();
    void hostilePageCannotHideHovers();
    void nestedFramesComplete();
    void failedLoadCompletes();

private:
    // Onto a point of the page, coming from its left margin.
    void hover(const QPoint& viewPoint)
    {
        QTest::mouseMove(session->window->windowHandle(), session->inWindow(QPoint(1, viewPoint.y())));
        QTest::mouseMove(session->window->windowHandle(), session->inWindow(viewPoint));
    }
    QPoint pointOf(const QString& id)
    {
        const QVariantList r = session->runPageScript(QStringLiteral(
            "var r = document.getElementById('%1').getBoundingClientRect(); [r.left + 10, r.top + r.height / 2]").arg(id)).toList();
        return r.size() == 2 ? QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble())) : QPoint(-1, -1);
    }
    // Counts DocumentComplete events, the window's handler still running.
    void countCompletions()
    {
        completions = 0;
        auto windowHandler = session->browser()->OnDocumentComplete;
        session->browser()->OnDocumentComplete = [this, windowHandler](QObject* s, com::IDispatch* d, const QVariant& u) {
            ++completions;
            windowHandler(s, d, u);
        };
    }

    std::unique_ptr<PickingSession> session;
    int completions = 0;
};

// The renderer is killed while a newspaper is shown: the same page comes back by itself, is
// hooked again and picks; one line in the log, no box.
void TestPickingRobustness::rendererDeathReloadsAndRehooks()
{
    session = std::make_unique<PickingSession>();
    QVERIFY2(session->start(), qPrintable(session->site.errorOutput()));
    const QUrl paper = session->paperAddress(QStringLiteral("lanternaportoulivo"));
    QVERIFY(session->openPaper(QStringLiteral("lanternaportoulivo")));
    auto titles = session->articleTitles();
    QVERIFY(titles.size() >= 2);
    hover(titles[0].point());
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist().size(), 1, 5000);

    LogCapture log("tellora.picking");
    countCompletions();
    QWebEnginePage* page = session->view()->page();
    QSignalSpy died(page, &QWebEnginePage::renderProcessTerminated);
    const qint64 pid = page->renderProcessPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(died.wait(10000));

    QTRY_VERIFY_WITH_TIMEOUT(completions >= 1 && CurrentDocument && session->view()->url() == paper, 15000);
    QVERIFY(page->renderProcessPid() != pid);
    titles = session->articleTitles();
    QVERIFY(titles.size() >= 2);
    hover(titles[1].point());
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist().size(), 2, 5000);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().constFirst().contains(paper.toDisplayString()));
    QVERIFY(session->errors.shown.isEmpty());
}

void TestPickingRobustness::hostilePageCannotHideHovers()
{
    LoopbackServer site;
    site.page(kHomePath.toStdString(), kHostilePage);
    QVERIFY(site.start());
    session = std::make_unique<PickingSession>();
    QVERIFY(session->startAt(site.origin()));

    hover(pointOf(QStringLiteral("one")));
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist(), QStringList{"ostile/uno.mp3"}, 5000);

    // Forged mouse-overs on the second link, by every way a script has, add nothing: the real
    // move onto the third link comes after them on the same way to the program.
    session->runPageScript(QStringLiteral(
        "var a = document.getElementById('two');"
        "a.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));"
        "a.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));"
        "window.dispatchEvent(new MouseEvent('mouseover'));"
        "a.onmouseover && a.onmouseover(); true"));
    hover(pointOf(QStringLiteral("three")));
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist(), (QStringList{"ostile/uno.mp3", "ostile/tre.mp3"}), 5000);
    hover(pointOf(QStringLiteral("two")));
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist().size(), 3, 5000);

    // The page did stop the events it saw, and stayed where it was.
    QVERIFY(session->runPageScript(QStringLiteral("window.stopped")).toInt() > 0);
    QCOMPARE(session->view()->url(), QUrl(site.origin() + kHomePath));
    QVERIFY(session->errors.shown.isEmpty());
}

// Frames inside frames complete like the others, also when added later; the top document stays
// hooked.
void TestPickingRobustness::nestedFramesComplete()
{
    LoopbackServer site;
    site.page(kHomePath.toStdString(), kHome);
    site.page("/nested.html", QStringLiteral("<html><body style='margin:0'>"
                                             "<p><a id='art' href='/Giornali/cornice/pezzo.mp3'>Pezzo</a></p>"
                                             "<iframe id='f1' src='/f1.html'></iframe></body></html>"));
    site.page("/f1.html", QStringLiteral("<html><body><iframe src='/f2.html'></iframe></body></html>"));
    site.page("/f2.html", QStringLiteral("<html><body>foglia</body></html>"));
    QVERIFY(site.start());
    session = std::make_unique<PickingSession>();
    QVERIFY(session->startAt(site.origin()));
    countCompletions();

    const QUrl nested(site.origin() + QStringLiteral("/nested.html"));
    session->browser()->Navigate(nested.toString());
    // f2 (inside f1), f1, the page.
    QTRY_VERIFY_WITH_TIMEOUT(completions == 3 && CurrentDocument && session->view()->url() == nested, 10000);

    // One more frame, two levels down, added by the page later.
    session->runPageScript(QStringLiteral(
        "var d = document.getElementById('f1').contentDocument;"
        "var f = d.createElement('iframe'); f.src = '/f2.html'; d.body.appendChild(f); true"));
    QTRY_COMPARE_WITH_TIMEOUT(completions, 4, 10000);
    hover(pointOf(QStringLiteral("art")));
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist(), QStringList{"cornice/pezzo.mp3"}, 5000);
    QCOMPARE(completions, 4);
    QVERIFY(session->errors.shown.isEmpty());
}

// A load that fails shows the engine's error page, which completes and is hooked like any
// document: hovering there adds nothing and shows no box; the home button works afterwards.
void TestPickingRobustness::failedLoadCompletes()
{
    auto site = std::make_unique<LoopbackServer>();
    site->page(kHomePath.toStdString(), kHome);
    QVERIFY(site->start());
    session = std::make_unique<PickingSession>();
    QVERIFY(session->startAt(site->origin()));
    countCompletions();
    const QString origin = site->origin();
    site.reset();  // nothing answers there any more

    CurrentDocument.reset();
    QTest::mouseClick(session->homeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(completions == 1 && CurrentDocument, 15000);
    hover(QPoint(40, 40));
    hover(QPoint(200, 120));
    QVERIFY(session->playlist().isEmpty());
    QVERIFY(session->errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestPickingRobustness)
#include "test_picking_robustness.moc"
