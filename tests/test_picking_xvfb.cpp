// Picking on a real X server: the window at the screen's corner, the real pointer moved with
// xdotool over article titles, a real click on one, and the real keyboard's Tab, as a user does it.

#include "support/PickingSession.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"
#include "shell/PageTitlesModel.h"
#include "shell/TPageTitles.h"
#include "ui_TFPlayListB.h"

#include <QWebEngineHistory>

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
    void realClickOnTitleWhileIdle_data();
    void realClickOnTitleWhileIdle();
    void realClickOnTitleDuringReading();
    void realKeysAndDoubleClickInTheTitles();

private:
    // The real pointer comes from the page's margin onto the title, each move seen by the page
    // on its own. (Two moves in a row can reach the engine as one, the last; a new window whose
    // title lies where the pointer rested in the window before saw no pass over it then.)
    static bool passOver(PickingSession& session, const PickingSession::Title& title)
    {
        const QPoint target = session.onScreen(title.point());
        if (!XvfbDisplay::movePointer(target.x() - title.rect.left() + 1, target.y()))
            return false;
        QTest::qWait(200);
        return XvfbDisplay::movePointer(target.x(), target.y());
    }
    // What a click may have done to the view besides picking: where it is, how far its history
    // goes, whether it navigated or played anything.
    struct ViewWatch {
        QUrl url;
        int history = 0;
        int navigations = 0;
        bool audible = false;
    };
    static void watch(PickingSession& session, ViewWatch& w)
    {
        w.url = session.view()->url();
        w.history = session.view()->history()->count();
        auto windowHandler = session.browser()->OnBeforeNavigate2;
        session.browser()->OnBeforeNavigate2 = [&w, windowHandler](QObject* s, com::IDispatch* d, QVariant& url) {
            ++w.navigations;
            windowHandler(s, d, url);
        };
        QObject::connect(session.view()->page(), &QWebEnginePage::recentlyAudibleChanged,
                         [&w](bool on) { w.audible = w.audible || on; });
    }
    // The page is as it was: nothing navigated, nothing sounded in it, it is still hooked.
    static void verifyPageStayed(PickingSession& session, const ViewWatch& w)
    {
        QTest::qWait(1500);  // time for a navigation or a sound that should not come
        QCOMPARE(w.navigations, 0);
        QCOMPARE(session.view()->url(), w.url);
        QCOMPARE(session.view()->history()->count(), w.history);
        QVERIFY(CurrentDocument);
        QVERIFY(!w.audible);
        QCOMPARE(session.runPageScript(QStringLiteral("document.contentType + ' ' + document.querySelectorAll('audio, video').length")).toString(),
                 QStringLiteral("text/html 0"));
    }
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
        QVERIFY(passOver(session, titles[i]));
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

// A click on a title (the guide asks for none, but people click) keeps the page and picks the
// article as passing over it does: once, with one chime. Passing over it usually picked it
// already; when it did not (a reading was on then, and has ended since), the click does.
void TestPickingXvfb::realClickOnTitleWhileIdle_data()
{
    QTest::addColumn<bool>("readingWhilePassing");
    QTest::newRow("passed over, then clicked") << false;
    QTest::newRow("passed over during a reading, clicked after it") << true;
}

void TestPickingXvfb::realClickOnTitleWhileIdle()
{
    QFETCH(bool, readingWhilePassing);
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    QVERIFY(session.openPaper(QStringLiteral("corrieretellorese")));
    const auto titles = session.articleTitles();
    QVERIFY(!titles.isEmpty());
    ViewWatch w;
    watch(session, w);

    // The reading state alone, without its ticks: the pass picks nothing.
    if (readingWhilePassing) {
        session.window->Timer1->blockSignals(true);
        session.window->Timer1->start();
    }
    QVERIFY(passOver(session, titles[0]));
    const QStringList entry{playlistEntryFor(titles[0].href)};
    if (readingWhilePassing) {
        QTest::qWait(500);
        QVERIFY(session.playlist().isEmpty());
        session.window->Timer1->stop();
        session.window->Timer1->blockSignals(false);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), entry, 5000);
    }

    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), entry, 5000);
    verifyPageStayed(session, w);
    QCOMPARE(session.playlist(), entry);
    QCOMPARE(session.sounds.played, QStringList{kNavigationStartSound});
    QVERIFY(session.errors.shown.isEmpty());
}

// During a reading a click on another title keeps the page and adds nothing; the reading goes on.
void TestPickingXvfb::realClickOnTitleDuringReading()
{
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    QVERIFY(session.openPaper(QStringLiteral("corrieretellorese")));
    const auto titles = session.articleTitles();
    QVERIFY(titles.size() >= 2);
    QVERIFY(passOver(session, titles[0]));
    const QStringList entry{playlistEntryFor(titles[0].href)};
    QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), entry, 5000);
    session.window->ui()->btMCILeggi->click();
    QTRY_VERIFY_WITH_TIMEOUT(session.window->Timer1->isActive(), 10000);
    ViewWatch w;
    watch(session, w);

    QVERIFY(passOver(session, titles[1]));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
    verifyPageStayed(session, w);
    QCOMPARE(session.playlist(), entry);
    QCOMPARE(session.sounds.played, QStringList{kNavigationStartSound});
    QVERIFY(session.window->Timer1->isActive());
    QVERIFY(session.errors.shown.isEmpty());
}

// The list of the page's titles from the real keyboard and pointer: Ctrl+T from the page, the
// arrows pick nothing, Return picks, a double click picks once, Escape gives the page the keyboard
// back, and the page, getting it back (the key's release reaches it), picks nothing of its own.
void TestPickingXvfb::realKeysAndDoubleClickInTheTitles()
{
    auto key = [](const char* k) {
        return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(k)}) == 0;
    };
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    QVERIFY(session.openPaper(QStringLiteral("corrieretellorese")));
    const auto titles = session.articleTitles();
    QVERIFY(titles.size() >= 4);
    session.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(session.window.get()));
    QWidget* page = session.view()->focusProxy();
    session.view()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(page->hasFocus());
    auto* list = session.window->findChild<TPageTitles*>(QStringLiteral("PageTitles"));
    QVERIFY(list);

    QVERIFY(key("ctrl+t"));
    QTRY_VERIFY_WITH_TIMEOUT(list->hasKeyboard() && list->model()->rowCount() == titles.size(), 5000);
    QVERIFY(key("Down"));
    QVERIFY(key("Down"));
    QTest::qWait(300);
    QVERIFY(session.playlist().isEmpty());
    QVERIFY(key("Return"));
    QStringList expected{playlistEntryFor(titles[1].href)};
    QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), expected, 5000);

    const QRect item = list->list()->visualRect(list->model()->index(3));
    const QPoint at = list->list()->viewport()->mapToGlobal(item.center());
    QVERIFY(XvfbDisplay::movePointer(at.x(), at.y()));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}),
             0);
    expected << playlistEntryFor(titles[3].href);
    QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), expected, 5000);

    QVERIFY(key("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!list->isOpen() && page->hasFocus(), 5000);
    QTest::qWait(800);
    QCOMPARE(session.playlist(), expected);
    QCOMPARE(session.sounds.played, QStringList(2, kNavigationStartSound));
    QVERIFY(session.errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestPickingXvfb)
#include "test_picking_xvfb.moc"
