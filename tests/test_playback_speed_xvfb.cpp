// The reading speed from the real mouse and keyboard, on a private X server: a right click on
// the playlist, then a click in the menu it opens; the + and - keys as the X keyboard sends them
// (+ is Shift with = on the server's layout, or the keypad's own). The progress bar keeps the
// scroll bar's own menu, whose items seek.
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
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
        QTest::newRow("playlist, 0.75x") << "ListBox1" << "0,75×" << 0.75;
        QTest::newRow("playlist, 2x") << "ListBox1" << "2×" << 2.0;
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
        QTRY_VERIFY_WITH_TIMEOUT((menu = w.window->findChild<QMenu*>(QStringLiteral("playlistMenu"))) && menu->isVisible(), 5000);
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
        QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));
        QCOMPARE(w.ui()->ListBox1->count(), 1);  // the click on the list chose no entry
        QVERIFY(w.engine->calls().filter(QStringLiteral("open")).isEmpty());
        QVERIFY(w.errors.shown.isEmpty());
    }

    void barMenuSeeks_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("from");  // the place the item's closing step seeks to, within 100 ms
        QTest::addColumn<int>("to");
        QTest::newRow("Left edge") << "Left edge" << 0 << 0;
        QTest::newRow("Right edge") << "Right edge" << 10000 << 10000;
        QTest::newRow("Scroll here, in the middle") << "Scroll here" << 4000 << 6000;
        QTest::newRow("Page right") << "Page right" << 3001 << 3001;
        QTest::newRow("Scroll left") << "Scroll left" << 2999 << 2999;
    }

    // A right click on the progress bar opens the scroll bar's own menu; its item moves the bar
    // and seeks there, as a drag of the bar would; the speed is not touched.
    void barMenuSeeks()
    {
        QFETCH(QString, item);
        QFETCH(int, from);
        QFETCH(int, to);
        ReadingWindow w;
        w.engine->setDefaultLength(10000);
        w.fill({QStringLiteral("a/uno.mp3"), QStringLiteral("a/due.mp3")});
        w.window->show();
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w.ui()->btMCILeggi->click();
        w.engine->setPosition(3000);
        w.tick();
        QCOMPARE(w.ui()->ScrollBar1->value(), 3000);
        w.engine->clearCalls();

        // The menu runs a loop of its own until an item is chosen: the choice is made from inside it.
        int seen = 0;
        bool chosen = false;
        QStringList items;
        QTimer chooser;
        chooser.setInterval(100);
        connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || ++seen < 3)  // the right button's release has come and gone
                return;
            chooser.stop();
            for (QAction* a : menu->actions()) {
                items << a->text();
                if (a->text() == item)
                    chosen = clickAt(menu->mapToGlobal(menu->actionGeometry(a).center()), 1);
            }
            if (!chosen)
                menu->close();
        });
        chooser.start();
        QScrollBar* bar = w.ui()->ScrollBar1;
        QVERIFY(clickAt(bar->mapToGlobal(bar->rect().center()), 3));
        QTRY_VERIFY_WITH_TIMEOUT(seen >= 3 && !QApplication::activePopupWidget(), 5000);
        QVERIFY2(chosen, qPrintable(items.join(", ")));
        QVERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));
        QTRY_VERIFY_WITH_TIMEOUT(w.engine->calls().size() >= 2, 2000);

        // Two scroll events: the item's step, then the end of the gesture, which seeks to where the
        // item left the bar and plays. (Played at its very end, the player starts the article over.)
        const QStringList calls = w.engine->calls();
        QVERIFY2(calls.size() >= 4 && calls.at(0).startsWith(QLatin1String("seek ")) && calls.at(1) == QLatin1String("play")
                     && calls.at(2).startsWith(QLatin1String("seek ")),
                 qPrintable(calls.join(", ")));
        const int at = calls.at(2).mid(5).toInt();
        QVERIFY2(at >= from && at <= to, qPrintable(calls.join(", ")));
        QCOMPARE(w.ui()->MediaPlayer1->rate(), 1.0);
        QVERIFY(w.errors.shown.isEmpty());
    }

    // The bar's menu left open across the end of an article: the reading goes on beside it, as
    // the window's timer keeps coming. The next article starts, the bar and the percentage follow
    // it while the menu is still up, and the menu, closed with nothing chosen, seeks nowhere.
    void barMenuLeftOpenAcrossAnArticleEnd()
    {
        ReadingWindow w;
        const QString first = ReadingWindow::address(QStringLiteral("a/uno.mp3"));
        const QString second = ReadingWindow::address(QStringLiteral("a/due.mp3"));
        w.engine->setLength(first, 10000);
        w.engine->setLength(second, 8000);
        w.fill({QStringLiteral("a/uno.mp3"), QStringLiteral("a/due.mp3")});
        w.window->show();
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w.ui()->btMCILeggi->click();
        QVERIFY(w.window->Timer1->isActive());
        w.engine->setPosition(9000);
        QTRY_COMPARE(w.ui()->ScrollBar1->value(), 9000);
        w.engine->clearCalls();

        int seen = 0;
        enum { Open, Ended, Moved, Done } step = Open;
        QString label;
        QTimer watcher;
        watcher.setInterval(50);
        connect(&watcher, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || ++seen < 3)
                return;
            if (seen > 80) {  // 4 s: the reading stood still beside the menu
                watcher.stop();
                menu->close();
                return;
            }
            switch (step) {
            case Open:
                w.engine->finishCurrent();  // the first article ends while the menu is up
                step = Ended;
                break;
            case Ended:
                if (w.engine->currentAddress() == second && w.ui()->NStrLink->text() == QLatin1String("2")) {
                    w.engine->setPosition(4000);
                    step = Moved;
                }
                break;
            case Moved:
                if (w.ui()->ScrollBar1->value() == 4000) {
                    label = w.ui()->Label1->text();
                    step = Done;
                    watcher.stop();
                    menu->close();
                }
                break;
            case Done:
                break;
            }
        });
        watcher.start();
        QScrollBar* bar = w.ui()->ScrollBar1;
        QVERIFY(clickAt(bar->mapToGlobal(QPoint(bar->width() / 4, bar->height() / 2)), 3));
        QTRY_VERIFY_WITH_TIMEOUT(step == Done || (seen >= 3 && !QApplication::activePopupWidget()), 8000);
        QVERIFY2(step == Done, qPrintable(QStringLiteral("the reading stood still at step %1 while the menu was up; "
                                                         "\"Articolo:\" %2, calls %3")
                                              .arg(int(step))
                                              .arg(w.ui()->NStrLink->text(), w.engine->calls().join(", "))));
        QCOMPARE(label, QStringLiteral("50 %"));
        QCOMPARE(w.ui()->ScrollBar1->maximum(), 8000);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTest::qWait(200);
        const QStringList calls = w.engine->calls();
        QVERIFY2(calls.filter(QStringLiteral("seek")).isEmpty(), qPrintable(calls.join(", ")));
        QCOMPARE(calls.filter(QStringLiteral("open")), QStringList{QStringLiteral("open ") + second});
        QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Playing);
        QVERIFY(w.readingShown());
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
