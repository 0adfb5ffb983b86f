// Picking on a real X server: the window at the screen's corner, the real pointer moved with
// xdotool over article titles, as a user does it.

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
        if (!XvfbDisplay::toolsPresent())
            QSKIP("SKIP: Xvfb or xdotool is not installed");
        QVERIFY2(xvfbStarted, "Xvfb did not start");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void realPointerPicksArticles();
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

TELLORA_TEST_MAIN(TestPickingXvfb)
#include "test_picking_xvfb.moc"
