// Picking with the real browser on the demo site: real pointer moves over article titles fill
// the playlist through the isolated-world bridge; mouse-overs forged by page scripts do not.

#include "support/PickingSession.h"
#include "support/TestMain.h"

#include <QListWidget>
#include <array>

namespace {
const QString kPaper = QStringLiteral("vocevalbrina");
}

class TestPickingIntegration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        session = std::make_unique<PickingSession>();
        QVERIFY2(session->start(), qPrintable(session->site.errorOutput()));
    }
    void cleanup() { session.reset(); }

    void hoverPicksArticlesInOrder();
    void forgedMouseOverAddsNothing();
    void homeButtonReturnsToMenu();
    void framesRehookTopDocument();

private:
    // Onto a point of the page, coming from its left margin (a move to where the pointer already
    // is would not reach the page).
    void hover(const QPoint& viewPoint)
    {
        QTest::mouseMove(session->window->windowHandle(), session->inWindow(QPoint(1, viewPoint.y())));
        QTest::mouseMove(session->window->windowHandle(), session->inWindow(viewPoint));
    }

    std::unique_ptr<PickingSession> session;
};

void TestPickingIntegration::hoverPicksArticlesInOrder()
{
    QVERIFY(session->openPaper(kPaper));
    const auto titles = session->articleTitles();
    QVERIFY(titles.size() >= 3);

    // Onto the third, then the first and second title; then the first again.
    QStringList expected;
    for (int i : {2, 0, 1, 0}) {
        hover(titles[i].point());
        if (!expected.contains(playlistEntryFor(titles[i].href)))
            expected << playlistEntryFor(titles[i].href);
        // The link as the browser resolved it.
        QTRY_COMPARE_WITH_TIMEOUT(HoveredHref, session->site.origin() + titles[i].href, 5000);
        QCOMPARE(session->playlist(), expected);
    }
    QCOMPARE(session->sounds.played, QStringList(3, kNavigationStartSound));
    QVERIFY(session->errors.shown.isEmpty());
    // Each entry stays the path, and its tooltip shows the title the page showed.
    for (int row = 0; row < 3; ++row) {
        const int i = std::array{2, 0, 1}[row];
        const QListWidgetItem* item = session->listBox()->item(row);
        QCOMPARE(item->text(), playlistEntryFor(titles[i].href));
        QVERIFY(!titles[i].text.isEmpty());
        QCOMPARE(item->data(Qt::ToolTipRole).toString(), titles[i].text);
    }
}

void TestPickingIntegration::forgedMouseOverAddsNothing()
{
    QVERIFY(session->openPaper(kPaper));
    const auto titles = session->articleTitles();
    QVERIFY(titles.size() >= 5);

    hover(titles[0].point());
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist().size(), 1, 5000);

    // A page script fakes mouse-overs on the fourth title, through the element and the document.
    session->runPageScript(QStringLiteral(
        "var a = document.querySelectorAll('a[href*=\"/Giornali/\"]')[3];"
        "a.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));"
        "document.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })); true"));

    // A real move onto the fifth one comes after the forged events on the same way to the program:
    // when it has arrived, anything the forged events caused would have arrived too.
    hover(titles[4].point());
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist().size(), 2, 5000);
    QCOMPARE(session->playlist(), (QStringList{playlistEntryFor(titles[0].href), playlistEntryFor(titles[4].href)}));
}

void TestPickingIntegration::homeButtonReturnsToMenu()
{
    QVERIFY(session->openPaper(kPaper));
    const auto titles = session->articleTitles();
    QVERIFY(!titles.isEmpty());
    hover(titles[0].point());
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist().size(), 1, 5000);

    QTest::mouseClick(session->homeButton(), Qt::LeftButton);
    QVERIFY(ArticleName.isEmpty());
    QVERIFY(session->waitForDocument(QUrl(session->window->homeAddress())));
    QCOMPARE(HomeAddress, session->window->homeAddress());
    QCOMPARE(session->playlist().size(), 1);  // the playlist stays
    QVERIFY(session->site.waitForLogLine(QRegularExpression(QStringLiteral("^GET /page15tellora_menu_acc.html 200")), 1000));
    QVERIFY(session->errors.shown.isEmpty());
}

// Frames of a page complete too: a frame that loads after the page hooks the top-level document
// again with a new sink, and picking on the top-level document keeps working.
void TestPickingIntegration::framesRehookTopDocument()
{
    int completions = 0;
    auto windowHandler = session->browser()->OnDocumentComplete;
    session->browser()->OnDocumentComplete = [&](QObject* s, com::IDispatch* d, const QVariant& u) {
        ++completions;
        windowHandler(s, d, u);
    };
    const QUrl base(session->site.origin() + QStringLiteral("/cornice.html"));
    session->view()->page()->setHtml(
        QStringLiteral("<html><body style='margin:0'>"
                       "<p><a id='art' href='/Giornali/cornice/pezzo.mp3'>Pezzo</a></p>"
                       "<iframe src='/chisiamo.html'></iframe>"
                       "</body></html>"),
        base);
    // The frame, then the page.
    QTRY_VERIFY_WITH_TIMEOUT(completions == 2 && CurrentDocument && session->view()->url() == base, 10000);
    const com::IDispatchPtr firstSink = CurrentDocument->onmouseover();
    QVERIFY(firstSink);

    session->runPageScript(QStringLiteral(
        "var f = document.createElement('iframe'); f.src = '/testate/vocevalbrina.html';"
        "document.body.appendChild(f); true"));
    QTRY_COMPARE_WITH_TIMEOUT(completions, 3, 10000);
    QVERIFY(CurrentDocument);
    QVERIFY(CurrentDocument->onmouseover() && CurrentDocument->onmouseover() != firstSink);

    const QVariantList xy = session->runPageScript(QStringLiteral(
        "var r = document.getElementById('art').getBoundingClientRect(); [r.left + 3, r.top + r.height / 2]")).toList();
    QCOMPARE(xy.size(), 2);
    hover(QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble())));
    QTRY_COMPARE_WITH_TIMEOUT(session->playlist(), QStringList{"cornice/pezzo.mp3"}, 5000);
    QVERIFY(session->errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestPickingIntegration)
#include "test_picking_integration.moc"
