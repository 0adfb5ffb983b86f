// Ending a wait for the network with real input: on a private X server, "StopCancTutto" and
// "Uscita" are clicked (or pressed from the keyboard) through the X server while an Open waits
// for a site that never answers, at many moments and once after a resize. Every time the wait
// ends within a second, with no box, and the window is left as that command leaves it.
#include "reading/GstMediaEngine.h"
#include "reading/TMediaPlayer.h"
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

TELLORA_TEST_MAIN(TestOpenWaitXvfb)
#include "test_open_wait_xvfb.moc"
