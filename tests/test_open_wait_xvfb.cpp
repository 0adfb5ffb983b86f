// Ending a wait for the network with real input: on a private X server, "StopCancTutto" and
// "Uscita" are clicked (or pressed from the keyboard) through the X server while an Open waits
// for a site that never answers, at many moments and once after a resize. Every time the wait
// ends within a second, with no box, and the window is left as that command leaves it. What the
// user did meanwhile is kept and acts on what it was done to: a page that loaded is hooked and
// "HomeGiornali" goes home although "StopCancTutto" ended the wait, and two clicks in the playlist
// open their two entries, in order.
#include "reading/GstMediaEngine.h"
#include "reading/TMediaPlayer.h"
#include "shell/HandlerGate.h"
#include "shell/Transport.h"
#include "shell/SharedState.h"
#include "support/FakeMediaEngine.h"
#include "support/PickingSession.h"
#include "support/ReadingWindow.h"
#include "support/SilentServer.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"
#include "ui_TFPlayListB.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {
// Up before the application connects to a display.
XvfbDisplay xvfb;
const bool xvfbStarted = xvfb.start();

// Runs xdotool without waiting for it: the program's event loop goes on meanwhile, as it does
// while a user clicks.
void xdotool(QProcess& process, const QStringList& args)
{
    process.start(QStringLiteral("xdotool"), args);
}

// Whether xdotool has done its part (it may be over already: the event loop has turned).
bool finished(QProcess& process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(5000);
}

// A click of the left button on `widget`'s middle, from the X server, waited for.
bool clickOn(QProcess& process, const QWidget* widget, QPoint at = QPoint(-1, -1))
{
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    const QPoint p = widget->mapToGlobal(at);
    xdotool(process, {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    return finished(process);
}
}  // namespace

class TestOpenWaitXvfb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TELLORA_REQUIRE_XVFB(xvfbStarted);
        QGuiApplication::setQuitOnLastWindowClosed(false);  // each row has a window of its own
        qputenv("TELLORA_AUDIO_SINK", "fakesink sync=true");
    }

    void endsTheWait_data();
    void endsTheWait();
    void pageLoadedDuringTheWaitIsHooked();
    void homeDuringTheWaitGoesHome();
    void twoListClicksDuringTheWait();
    void readingKeyDuringTheWait_data();
    void readingKeyDuringTheWait();
};

void TestOpenWaitXvfb::endsTheWait_data()
{
    QTest::addColumn<QString>("control");  // stop, exit
    QTest::addColumn<int>("delayMs");      // from "Leggi tutto" to the input
    QTest::addColumn<QString>("input");    // click, or the keys pressed (on the focused button or, with
                                           // Ctrl, anywhere in the window)
    QTest::addColumn<bool>("resize");      // the window made shorter and back during the wait

    for (const char* control : {"stop", "exit"}) {
        for (int delay = 200; delay <= 1500; delay += 144)
            QTest::addRow("%s clicked after %d ms", control, delay) << control << delay << "click" << false;
        QTest::addRow("%s clicked after a resize", control) << control << 600 << "click" << true;
        QTest::addRow("%s, Space", control) << control << 400 << "space" << false;
        QTest::addRow("%s, Return", control) << control << 400 << "Return" << false;
    }
    QTest::newRow("stop, its shortcut") << "stop" << 400 << "ctrl+BackSpace" << false;
    QTest::newRow("exit, its shortcut") << "exit" << 400 << "ctrl+q" << false;
}

void TestOpenWaitXvfb::endsTheWait()
{
    QFETCH(QString, control);
    QFETCH(int, delayMs);
    QFETCH(QString, input);
    QFETCH(bool, resize);

    SilentServer silent;
    ReadingWindow live(silent.origin(), std::make_unique<GstMediaEngine>());
    TFPlayListB& window = *live.window;
    Ui::TFPlayListB* u = window.ui();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry().topLeft(), QPoint(0, 0));
    u->ListBox1->addItem(QStringLiteral("muto.mp3"));
    u->ListBox1->addItem(QStringLiteral("muto2.mp3"));
    QWidget* target = control == QLatin1String("stop") ? static_cast<QWidget*>(u->btMCIStop) : u->Uscita;

    QProcess tool;
    const QPoint leggi = u->btMCILeggi->mapToGlobal(u->btMCILeggi->rect().center());
    xdotool(tool, {"mousemove", QString::number(leggi.x()), QString::number(leggi.y()), "click", "1"});
    QTRY_VERIFY_WITH_TIMEOUT(u->MediaPlayer1->isOpenPending(), 5000);
    QVERIFY(finished(tool));

    QTest::qWait(delayMs / 2);
    if (resize) {
        const QString id = QString::number(window.winId());
        const QSize size = window.size();
        xdotool(tool, {"windowsize", id, QString::number(size.width()), QString::number(size.height() - 80)});
        QVERIFY(finished(tool));
        QTRY_COMPARE(window.height(), size.height() - 80);
        xdotool(tool, {"windowsize", id, QString::number(size.width()), QString::number(size.height())});
        QVERIFY(finished(tool));
        QTRY_COMPARE(window.height(), size.height());
    }
    QTest::qWait(delayMs / 2);
    QVERIFY(u->MediaPlayer1->isOpenPending());

    QElapsedTimer clock;
    clock.start();
    const QPoint at = target->mapToGlobal(target->rect().center());
    if (input == QLatin1String("click")) {
        xdotool(tool, {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    } else {
        window.activateWindow();
        // A shortcut acts wherever the focus is in the window: leave it in the playlist.
        QWidget* focus = input.startsWith(QLatin1String("ctrl+")) ? static_cast<QWidget*>(u->ListBox1) : target;
        focus->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focus->hasFocus());
        clock.restart();
        xdotool(tool, {"key", input});
    }
    if (control == QLatin1String("stop")) {
        QTRY_VERIFY_WITH_TIMEOUT(u->ListBox1->count() == 0, 3000);
        QCOMPARE(u->NStrLink->text(), QStringLiteral("0"));
        QCOMPARE(live.sounds.played, QStringList({kLogOffSound}));
        QVERIFY(!window.Timer1->isActive());
        QVERIFY(window.isVisible());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(window.isHidden(), 3000);
    }
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("the wait ended after %1 ms").arg(clock.elapsed())));
    QVERIFY(!u->MediaPlayer1->isOpenPending());
    QVERIFY(finished(tool));
    QTest::qWait(50);
    QVERIFY2(live.errors.shown.isEmpty(), qPrintable(live.errors.shown.join(" | ")));
}

// The demo site's window reading through a scripted engine whose Opens wait until told.
namespace {
FakeMediaEngine* holdingEngine(PickingSession& session)
{
    FakeMediaEngine* engine = FakeMediaEngine::install(*session.window->ui()->MediaPlayer1);
    engine->holdOpens(true);
    session.window->ui()->ListBox1->addItem(QStringLiteral("vocevalbrina/art01.mp3"));
    return engine;
}
}  // namespace

// A newspaper loads while "Leggi tutto" waits for its Open; "StopCancTutto" ends the wait. The
// newspaper is hooked all the same: the pointer passing over an article picks it.
void TestOpenWaitXvfb::pageLoadedDuringTheWaitIsHooked()
{
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    Ui::TFPlayListB* u = session.window->ui();
    FakeMediaEngine* engine = holdingEngine(session);
    QProcess tool;
    QVERIFY(clickOn(tool, u->btMCILeggi));
    QTRY_VERIFY_WITH_TIMEOUT(engine->openPending(), 5000);

    const QUrl paper = session.paperAddress(QStringLiteral("vocevalbrina"));
    session.browser()->Navigate(paper.toString());
    QTRY_VERIFY_WITH_TIMEOUT(session.view()->url() == paper && session.window->gate().waiting() >= 2, 15000);
    QTest::qWait(300);
    auto shown = [&] { return std::dynamic_pointer_cast<com::IHTMLDocument2>(session.browser()->Document()); };
    QVERIFY(shown() && CurrentDocument != shown());  // its DocumentComplete waits

    QVERIFY(clickOn(tool, u->btMCIStop));
    QTRY_COMPARE_WITH_TIMEOUT(session.sounds.played, QStringList{kLogOffSound}, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(CurrentDocument && CurrentDocument == shown(), 3000);

    const auto titles = session.articleTitles();
    QVERIFY(!titles.isEmpty());
    const QPoint target = session.onScreen(titles[0].point());
    QVERIFY(XvfbDisplay::movePointer(target.x() - titles[0].rect.left() + 1, target.y()));
    QVERIFY(XvfbDisplay::movePointer(target.x(), target.y()));
    QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), QStringList{playlistEntryFor(titles[0].href)}, 5000);
    QCOMPARE(session.sounds.played, (QStringList{kLogOffSound, kNavigationStartSound}));
    QVERIFY(session.errors.shown.isEmpty());
}

// "HomeGiornali" pressed while an Open waits, then "StopCancTutto": the home page loads.
void TestOpenWaitXvfb::homeDuringTheWaitGoesHome()
{
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    QVERIFY(session.openPaper(QStringLiteral("vocevalbrina")));
    Ui::TFPlayListB* u = session.window->ui();
    FakeMediaEngine* engine = holdingEngine(session);
    QProcess tool;
    QVERIFY(clickOn(tool, u->btMCILeggi));
    QTRY_VERIFY_WITH_TIMEOUT(engine->openPending(), 5000);
    QVERIFY(clickOn(tool, u->BitBtn2));
    QTRY_COMPARE_WITH_TIMEOUT(session.window->gate().waiting(), 1, 3000);
    QVERIFY(clickOn(tool, u->btMCIStop));
    QVERIFY(session.waitForDocument(QUrl(session.window->homeAddress())));
    QCOMPARE(session.playlist(), QStringList());
    QCOMPARE(session.sounds.played, QStringList{kLogOffSound});
    QVERIFY(session.errors.shown.isEmpty());
}

// Entries b and c clicked, in that order, while the Open of a waits: once it is open, b is
// opened and played, then c.
void TestOpenWaitXvfb::twoListClicksDuringTheWait()
{
    ReadingWindow r;
    TFPlayListB& window = *r.window;
    Ui::TFPlayListB* u = window.ui();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    r.fill({"a.mp3", "b.mp3", "c.mp3"});
    r.engine->holdOpens(true);
    QProcess tool;
    QVERIFY(clickOn(tool, u->btMCILeggi));
    QTRY_VERIFY_WITH_TIMEOUT(r.engine->openPending(), 5000);
    QListWidget* list = u->ListBox1;
    for (int row : {1, 2}) {
        QVERIFY(clickOn(tool, list->viewport(), list->visualItemRect(list->item(row)).center()));
        QTRY_COMPARE_WITH_TIMEOUT(list->currentRow(), row, 3000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.gate().waiting() >= 2, 3000);
    r.engine->clearCalls();
    r.engine->holdOpens(false);
    r.engine->completeOpen();
    QTRY_COMPARE_WITH_TIMEOUT(r.engine->calls().size(), 7, 3000);
    const QString b = ReadingWindow::address("b.mp3"), c = ReadingWindow::address("c.mp3");
    QCOMPARE(r.engine->calls(), (QStringList{"play", "close", "open " + b, "play", "close", "open " + c, "play"}));
    QVERIFY(r.errors.shown.isEmpty());
}

// The reading key typed on the X server's keyboard while the Open of an article waits (the
// reading's first, or the next one after "Suc"): it waits its turn and pauses that article once
// it plays, with the closed book; MPRIS and Ctrl+I meanwhile hear of no stop.
void TestOpenWaitXvfb::readingKeyDuringTheWait_data()
{
    QTest::addColumn<bool>("next");
    QTest::newRow("Leggi tutto") << false;
    QTest::newRow("Suc") << true;
}

void TestOpenWaitXvfb::readingKeyDuringTheWait()
{
    QFETCH(bool, next);
    ReadingWindow r;
    TFPlayListB& window = *r.window;
    Ui::TFPlayListB* u = window.ui();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    r.fill({"a.mp3", "b.mp3"});
    QProcess tool;
    if (next) {
        QVERIFY(clickOn(tool, u->btMCILeggi));
        QTRY_COMPARE_WITH_TIMEOUT(r.engine->mode(), IMediaEngine::Mode::Playing, 3000);
    }
    r.engine->holdOpens(true);
    QVERIFY(clickOn(tool, next ? u->BitBSucc : u->btMCILeggi));
    QTRY_VERIFY_WITH_TIMEOUT(r.engine->openPending(), 5000);
    QCOMPARE(window.transport().state().playbackStatus(), QStringLiteral("Playing"));
    u->ListBox1->setFocus(Qt::TabFocusReason);  // no button: Space there presses that one
    QTRY_VERIFY(u->ListBox1->hasFocus());
    xdotool(tool, {"key", "space"});
    QVERIFY(finished(tool));
    QTRY_VERIFY_WITH_TIMEOUT(window.gate().waiting() >= 1, 3000);
    r.engine->clearCalls();
    r.engine->holdOpens(false);
    r.engine->completeOpen();
    QTRY_COMPARE_WITH_TIMEOUT(r.engine->calls(), (QStringList{"play", "pause"}), 3000);
    QCOMPARE(r.engine->mode(), IMediaEngine::Mode::Paused);
    QVERIFY(u->Image3->isHidden() && !u->Image1->isHidden());
    QCOMPARE(u->NStrLink->text(), next ? QStringLiteral("2") : QStringLiteral("1"));
    QVERIFY(r.errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestOpenWaitXvfb)
#include "test_open_wait_xvfb.moc"
