// The reading speed from the real mouse and keyboard, on a private X server: a right click on
// the progress bar or the playlist, then a click in the menu it opens; the + and - keys as the
// X keyboard sends them (+ is Shift with = on the server's layout, or the keypad's own).
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QMenu>
#include <QProcess>

namespace {
// Up before the application connects to a display.
XvfbDisplay xvfb;
const bool xvfbStarted = xvfb.start();

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool clickAt(const QPoint& p, int button)
{
    return XvfbDisplay::movePointer(p.x(), p.y()) && xdotool({"click", QString::number(button)});
}
}  // namespace

class TestPlaybackSpeedXvfb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TELLORA_REQUIRE_XVFB(xvfbStarted);
    }

    void rightClickMenu_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<double>("rate");
        QTest::newRow("progress bar, 2x") << "ScrollBar1" << "2×" << 2.0;
        QTest::newRow("playlist, 0.75x") << "ListBox1" << "0,75×" << 0.75;
    }

    void rightClickMenu()
    {
        QFETCH(QString, control);
        QFETCH(QString, choice);
        QFETCH(double, rate);
        ReadingWindow w;
        w.fill({QStringLiteral("a/uno.mp3")});
        w.window->show();
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        QWidget* target = w.window->findChild<QWidget*>(control);
        QVERIFY(clickAt(target->mapToGlobal(target->rect().center()), 3));

        QMenu* menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = w.window->findChild<QMenu*>(QStringLiteral("speedMenu"))) && menu->isVisible(), 5000);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::qWait(200);  // the release of the right button has come and gone: nothing chosen
        QCOMPARE(w.ui()->MediaPlayer1->rate(), 1.0);
        QAction* wanted = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == choice)
                wanted = a;
        QVERIFY(wanted);
        QVERIFY(clickAt(menu->mapToGlobal(menu->actionGeometry(wanted).center()), 1));
        QTRY_COMPARE_WITH_TIMEOUT(w.ui()->MediaPlayer1->rate(), rate, 5000);
        QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("speedMenu")));
        QCOMPARE(w.ui()->ListBox1->count(), 1);  // the click on the list chose no entry
        QVERIFY(w.engine->calls().filter(QStringLiteral("open")).isEmpty());
        QVERIFY(w.errors.shown.isEmpty());
    }

    void keys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<double>("rate");
        QTest::newRow("plus") << "plus" << 1.25;
        QTest::newRow("minus") << "minus" << 0.75;
        QTest::newRow("keypad plus") << "KP_Add" << 1.25;
        QTest::newRow("keypad minus") << "KP_Subtract" << 0.75;
        QTest::newRow("ctrl+plus") << "ctrl+plus" << 1.25;
        QTest::newRow("ctrl+minus") << "ctrl+minus" << 0.75;
    }

    void keys()
    {
        QFETCH(QString, keys);
        QFETCH(double, rate);
        ReadingWindow w;
        w.window->show();
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w.ui()->ListBox1->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.ui()->ListBox1->hasFocus());
        QVERIFY(xdotool({"key", keys}));
        QTRY_COMPARE_WITH_TIMEOUT(w.ui()->MediaPlayer1->rate(), rate, 5000);
    }
};

TELLORA_TEST_MAIN(TestPlaybackSpeedXvfb)
#include "test_playback_speed_xvfb.moc"
