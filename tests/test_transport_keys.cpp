// The transport keys: each presses its button, so the button's handler runs as for a click; the
// page keeps plain Space and the arrow keys while it has the focus.

#include "help/UnFormGuida.h"
#include "support/PickingSession.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QAbstractButton>
#include <QSignalSpy>

namespace {
const char* const kButtons[] = {"btMCILeggi", "PausaLeggi", "BitBSucc", "BitBPrec", "btMCIStop", "Uscita", "Info"};

// Records, in order, the buttons of `window` that were clicked.
struct ClickLog {
    QStringList clicked;
    explicit ClickLog(QWidget* window)
    {
        for (const char* name : kButtons) {
            auto* button = window->findChild<QAbstractButton*>(QLatin1String(name));
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, button] { clicked << button->objectName(); });
        }
    }
};

bool activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
}  // namespace

class TestTransportKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyPressesButton_data();
    void keyPressesButton();
    void pageKeepsItsKeys();
};

void TestTransportKeys::keyPressesButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("state");  // idle, playing, paused, ended
    QTest::addColumn<QString>("focus");  // the control with the focus
    QTest::addColumn<QString>("button");

    const int ctrl = Qt::ControlModifier;
    const int none = Qt::NoModifier;
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << ctrl << "playing" << "ListBox1" << "BitBSucc";
    QTest::newRow("Ctrl+Left") << int(Qt::Key_Left) << ctrl << "playing" << "ListBox1" << "BitBPrec";
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << ctrl << "playing" << "ListBox1" << "btMCIStop";
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << "idle" << "ListBox1" << "Uscita";
    QTest::newRow("F1") << int(Qt::Key_F1) << none << "idle" << "ListBox1" << "Info";
    QTest::newRow("Space, idle") << int(Qt::Key_Space) << none << "idle" << "ListBox1" << "btMCILeggi";
    QTest::newRow("Ctrl+Space, idle") << int(Qt::Key_Space) << ctrl << "idle" << "ListBox1" << "btMCILeggi";
    QTest::newRow("Space, playing") << int(Qt::Key_Space) << none << "playing" << "ListBox1" << "PausaLeggi";
    QTest::newRow("Space, paused") << int(Qt::Key_Space) << none << "paused" << "ListBox1" << "PausaLeggi";
    QTest::newRow("Space, reading ended") << int(Qt::Key_Space) << none << "ended" << "ListBox1" << "btMCILeggi";
    QTest::newRow("Space on a button presses that one") << int(Qt::Key_Space) << none << "playing" << "BitBPrec"
                                                       << "BitBPrec";
    QTest::newRow("Ctrl+Space on a button") << int(Qt::Key_Space) << ctrl << "playing" << "BitBPrec"
                                            << "PausaLeggi";
}

void TestTransportKeys::keyPressesButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, state);
    QFETCH(QString, focus);
    QFETCH(QString, button);

    TFormGuida guide(ReadingWindow::deadOrigin);  // outlives the window, which closes it
    ReadingWindow w;
    w.window->setGuideWindow(&guide);
    QVERIFY(activate(w.window.get()));
    w.fill({QStringLiteral("a/uno.mp3"), QStringLiteral("a/due.mp3")});
    if (state != QLatin1String("idle"))
        w.ui()->btMCILeggi->click();
    if (state == QLatin1String("paused"))
        w.ui()->PausaLeggi->click();
    if (state == QLatin1String("ended")) {
        w.finishAndTick();
        w.finishAndTick();
    }
    QCOMPARE(w.engine->mode(), state == QLatin1String("idle")     ? IMediaEngine::Mode::NotOpen
                               : state == QLatin1String("playing") ? IMediaEngine::Mode::Playing
                               : state == QLatin1String("paused")  ? IMediaEngine::Mode::Paused
                                                                   : IMediaEngine::Mode::Stopped);
    QWidget* target = w.window->findChild<QWidget*>(focus);
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());

    ClickLog log(w.window.get());
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE_WITH_TIMEOUT(log.clicked, QStringList{button}, 2000);
    QTest::qWait(200);  // nothing else follows
    QCOMPARE(log.clicked, QStringList{button});
    QVERIFY2(w.errors.shown.isEmpty(), qPrintable(w.errors.shown.join(QLatin1Char('\n'))));
}

// With the page focused, plain Space scrolls it and the arrows stay there; the keys with Ctrl
// and F1 still press their buttons.
void TestTransportKeys::pageKeepsItsKeys()
{
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    QVERIFY(session.openPaper(QStringLiteral("vocevalbrina")));
    QVERIFY(activate(session.window.get()));
    session.runPageScript(QStringLiteral("document.body.style.minHeight = '5000px'; true"));
    QWidget* page = session.view()->focusProxy();
    page->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(page->hasFocus());

    ClickLog log(session.window.get());
    auto scrolled = [&] { return session.runPageScript(QStringLiteral("window.scrollY")).toInt(); };
    QCOMPARE(scrolled(), 0);
    QTest::keyClick(page, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(scrolled() > 0, 5000);
    const int afterSpace = scrolled();
    QTest::keyClick(page, Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(scrolled() > afterSpace, 5000);
    QTest::keyClick(page, Qt::Key_Left);
    QTest::keyClick(page, Qt::Key_Right);

    QTest::keyClick(page, Qt::Key_Right, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(log.clicked, QStringList{QStringLiteral("BitBSucc")}, 2000);
    QTest::keyClick(page, Qt::Key_Space, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(log.clicked, (QStringList{QStringLiteral("BitBSucc"), QStringLiteral("btMCILeggi")}), 2000);
    QVERIFY(page->hasFocus());
}

TELLORA_TEST_MAIN(TestTransportKeys)
#include "test_transport_keys.moc"
