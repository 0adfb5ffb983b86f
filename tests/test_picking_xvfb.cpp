// Picking on a real X server: the window at the screen's corner, the real pointer moved with
// xdotool over article titles, and the real keyboard's Tab, as a user does it.

#include "support/PickingSession.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"

namespace {
// Up before the application connects to a display.
XvfbDisplay xvfb;
const bool xvfbStarted = xvfb.start();
}  // namespace

class TestPickingXvfb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TELLORA_REQUIRE_XVFB(xvfbStarted);
    }

    void realPointerPicksArticles();
    void realTabPicksArticles();
};

void TestPickingXvfb::realPointerPicksArticles()
{
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    QCOMPARE(session.window->geometry().topLeft(), QPoint(0, 0));
    QVERIFY(session.openPaper(QStringLiteral("corrieretellorese")));
    const auto titles = session.articleTitles();
    QVERIFY(titles.size() >= 2);

    QStringList expected;
    for (int i : {1, 0}) {
        const QPoint target = session.onScreen(titles[i].point());
        QVERIFY(XvfbDisplay::movePointer(target.x() - titles[i].rect.left() + 1, target.y()));  // page margin
        QVERIFY(XvfbDisplay::movePointer(target.x(), target.y()));
        expected << playlistEntryFor(titles[i].href);
        QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), expected, 5000);
    }
    QCOMPARE(session.sounds.played, QStringList(2, kNavigationStartSound));
    QVERIFY(session.errors.shown.isEmpty());
}

// Tab from the X server: the key and the focus move it causes reach the page as they do from a
// keyboard, and each article title reached joins the playlist.
void TestPickingXvfb::realTabPicksArticles()
{
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    QVERIFY(session.openPaper(QStringLiteral("corrieretellorese")));
    const auto titles = session.articleTitles();
    QVERIFY(titles.size() >= 3);
    session.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(session.window.get()));
    session.view()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(session.view()->focusProxy()->hasFocus());

    // A script gives the focus to the first title (that picks nothing); Tab goes on from there.
    QVERIFY(session.runPageScript(QStringLiteral("var a = document.querySelector('a[href=\\\"%1\\\"]'); a.focus();"
                                                 "document.activeElement === a").arg(titles[0].href)).toBool());
    QStringList expected;
    for (int i : {1, 2}) {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")}), 0);
        expected << playlistEntryFor(titles[i].href);
        QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), expected, 5000);
    }
    QCOMPARE(session.sounds.played, QStringList(2, kNavigationStartSound));
    QVERIFY(session.errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestPickingXvfb)
#include "test_picking_xvfb.moc"
