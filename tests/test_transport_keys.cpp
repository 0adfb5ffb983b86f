// The transport keys: each presses its button, so the button's handler runs as for a click; the
// page keeps plain Space and the arrow keys while it has the focus.

#include "help/UnFormGuida.h"
#include "support/PickingSession.h"
#include "support/ReadingWindow.h"
#include "shell/TPageTitles.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {
// Sends simulated key presses to a window and checks which control or button acts on them. Three
// of the tests let the handlers run and read the clicks back from a ClickLog; the audit of every
// key on every control installs a KeyCatcher on the application instead, so that nothing a key
// would start takes place. Each test builds its own window or session and activates it first,
// because neither keyboard focus nor window shortcuts work in an inactive window. The log is
// created after the set-up clicks, so it holds only what the keys caused.
const char* const kButtons[] = {"btMCILeggi", "PausaLeggi", "BitBSucc", "BitBPrec", "btMCIStop", "Uscita", "Info"};

// Records, in order, the buttons of `window` that were clicked.
struct ClickLog {
    // Object names in click order, repeats included, so a key that fires twice shows as two
    // entries.
    QStringList clicked;
    // Each lambda keeps `this`, so the log must stay where it was built and outlive any click on
    // the window. Only the names in kButtons are connected: a click on BitBtn2, which the audit
    // below also covers, would not be recorded.
    explicit ClickLog(QWidget* window)
    {
        for (const char* name : kButtons) {
            auto* button = window->findChild<QAbstractButton*>(QLatin1String(name));
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, button] { clicked << button->objectName(); });
        }
    }
};

// Eats the window's shortcuts and every key that reaches a control, and says which it was: the
// audit below must not run the handlers.
struct KeyCatcher : QObject {
    QString outcome;  // "shortcut" or "control", empty while the key has gone nowhere
    // Qt offers a key to the focused control as a ShortcutOverride event before it tries the
    // shortcuts. That event passes through here untouched, so the control can still claim the key,
    // and the outcome shows who won.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut) {
            outcome = QStringLiteral("shortcut");
            return true;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            // The release still arrives after a shortcut has taken the press. For Ctrl+Q on
            // ListBox1 the Shortcut event sets "shortcut" first, and this test stops the release
            // from turning it into "control".
            if (outcome.isEmpty())
                outcome = QStringLiteral("control");
            return true;
        }
        return false;
    }
};

bool activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
}  // namespace

// Qt Test runs the slots in this order, and keyPressesButton once for each of the 12 rows of its
// data function.
class TestTransportKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyPressesButton_data();
    void keyPressesButton();
    void pageKeepsItsKeys();
    void everyKeyOnEveryControl();
    void textBoxesEditWithTheirKeys();
};

void TestTransportKeys::keyPressesButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("state");  // idle, playing, paused, ended, alone (an entry clicked while idle)
    QTest::addColumn<QString>("focus");  // the control with the focus
    QTest::addColumn<QString>("button"); // "" for none: the key pauses the entry heard alone itself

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
    QTest::newRow("Space, an entry heard alone") << int(Qt::Key_Space) << none << "alone" << "ListBox1" << "";
    QTest::newRow("Ctrl+Space, an entry heard alone") << int(Qt::Key_Space) << ctrl << "alone" << "Memo1" << "";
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
    if (state != QLatin1String("idle") && state != QLatin1String("alone"))
        w.ui()->btMCILeggi->click();
    if (state == QLatin1String("paused"))
        w.ui()->PausaLeggi->click();
    if (state == QLatin1String("ended")) {
        w.finishAndTick();
        w.finishAndTick();
    }
    if (state == QLatin1String("alone")) {
        w.ui()->ListBox1->setCurrentRow(1);
        w.window->runHandler([&w] { w.window->ListBox1Click(w.ui()->ListBox1); });
    }
    QCOMPARE(w.engine->mode(), state == QLatin1String("idle")     ? IMediaEngine::Mode::NotOpen
                               : state == QLatin1String("playing") || state == QLatin1String("alone") ? IMediaEngine::Mode::Playing
                               : state == QLatin1String("paused")  ? IMediaEngine::Mode::Paused
                                                                   : IMediaEngine::Mode::Stopped);
    QWidget* target = w.window->findChild<QWidget*>(focus);
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());

    ClickLog log(w.window.get());
    w.engine->clearCalls();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const QStringList pressed = button.isEmpty() ? QStringList() : QStringList{button};
    if (button.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(w.engine->calls(), QStringList{"pause"}, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(log.clicked.join(','), pressed.join(','), 2000);
    QTest::qWait(200);  // nothing else follows
    QCOMPARE(log.clicked, pressed);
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
    // Makes the page taller than the window, otherwise there would be nothing to scroll and Space
    // would leave scrollY at 0.
    session.runPageScript(QStringLiteral("document.body.style.minHeight = '5000px'; true"));
    // The view hands its focus to this inner widget, so the keys have to be sent there.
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
    // The plain arrows have no check of their own: had one pressed a button, its name would be an
    // extra entry in the exact list compared next.
    QTest::keyClick(page, Qt::Key_Left);
    QTest::keyClick(page, Qt::Key_Right);

    QTest::keyClick(page, Qt::Key_Right, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(log.clicked, QStringList{QStringLiteral("BitBSucc")}, 2000);
    QTest::keyClick(page, Qt::Key_Space, Qt::ControlModifier);
    // The log is cumulative, so BitBSucc is still in front. Nothing is being read here, which is
    // why Ctrl+Space gives btMCILeggi and not PausaLeggi.
    QTRY_COMPARE_WITH_TIMEOUT(log.clicked, (QStringList{QStringLiteral("BitBSucc"), QStringLiteral("btMCILeggi")}), 2000);
    QVERIFY(page->hasFocus());
}

// Every key of the window against every control that can take the focus: which keys the control
// keeps and which act as the window's. A control that becomes focusable, or a key that changes
// hands, fails here; the README's key table says the same.
void TestTransportKeys::everyKeyOnEveryControl()
{
    PickingSession session;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    QVERIFY(session.openPaper(QStringLiteral("vocevalbrina")));
    QVERIFY(activate(session.window.get()));
    TFPlayListB& window = *session.window;
    QWidget* page = session.view()->focusProxy();

    const QStringList buttons{"btMCILeggi", "btMCIStop", "BitBPrec", "BitBSucc", "PausaLeggi", "Uscita", "Info", "BitBtn2"};
    QStringList focusable;
    for (QWidget* w : window.findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window) && w->isEnabled()
            && !session.browser()->isAncestorOf(w))
            focusable << w->objectName();
    focusable.sort();
    QStringList expected = buttons + QStringList{"ListBox1", "Memo1", "Memo2"};
    expected.sort();
    QCOMPARE(focusable, expected);

    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier},       {"Ctrl+Space", Qt::Key_Space, Qt::ControlModifier},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier}, {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier}, {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier},
        {"F1", Qt::Key_F1, Qt::NoModifier},             {"+", Qt::Key_Plus, Qt::NoModifier},
        {"-", Qt::Key_Minus, Qt::NoModifier},           {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier},    {"Alt+Right", Qt::Key_Right, Qt::AltModifier},
        {"Alt+Shift+Left", Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier},
        {"Alt+Shift+Right", Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier}, {"Ctrl+D", Qt::Key_D, Qt::ControlModifier},
        {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier},   {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier},
        {"Delete", Qt::Key_Delete, Qt::NoModifier},     {"Alt+Up", Qt::Key_Up, Qt::AltModifier},
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier},   {"Ctrl+T", Qt::Key_T, Qt::ControlModifier},
    };
    // The playlist's own keys (taking out and moving an entry) are no keys of the window: every
    // control that has the focus has them.
    const QStringList ownKeys{"Delete", "Alt+Up", "Alt+Down"};
    // The keys each control keeps; every other key is the window's.
    const QStringList textKeys{"Space", "Ctrl+Left", "Ctrl+Right", "Ctrl+Backspace", "Ctrl+Delete", "Ctrl+D", "+", "-"};
    // The list of the page's titles goes on typing a title's first letters with Space.
    QList<std::pair<QString, QStringList>> table{
        {"ListBox1", {}}, {"Memo1", textKeys}, {"Memo2", textKeys}, {"page", {"Space", "+", "-"}},
        {"page field", textKeys}, {"titlesList", {"Space"}}};
    for (const QString& b : buttons)
        table.append({b, {"Space"}});

    window.findChild<TPageTitles*>(QStringLiteral("PageTitles"))->open();
    QTRY_VERIFY(window.findChild<QWidget*>(QStringLiteral("titlesList"))->hasFocus());
    KeyCatcher catcher;
    qApp->installEventFilter(&catcher);
    for (const auto& [control, keeps] : table) {
        QWidget* target = control.startsWith(QLatin1String("page")) ? page : window.findChild<QWidget*>(control);
        QVERIFY2(target, qPrintable(control));
        if (control == QLatin1String("page field"))
            session.runPageScript(QStringLiteral("document.body.insertAdjacentHTML('afterbegin', '<input id=box>');"
                                                 " document.getElementById('box').focus(); true"));
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        if (control == QLatin1String("page field"))
            QTRY_VERIFY_WITH_TIMEOUT(target->testAttribute(Qt::WA_InputMethodEnabled), 5000);
        for (const auto& k : keys) {
            catcher.outcome.clear();
            QTest::keyClick(target, Qt::Key(k.key), k.modifiers);
            const QString want =
                keeps.contains(QLatin1String(k.name)) || ownKeys.contains(QLatin1String(k.name)) ? "control" : "shortcut";
            QVERIFY2(catcher.outcome == want,
                     qPrintable(QStringLiteral("%1 on %2: %3, not %4").arg(k.name, control, catcher.outcome, want)));
        }
    }
    qApp->removeEventFilter(&catcher);
}

// In the quick guides, which can be written in, the keys that edit text edit it: the playlist and
// the reading are left alone.
void TestTransportKeys::textBoxesEditWithTheirKeys()
{
    ReadingWindow w;
    QVERIFY(activate(w.window.get()));
    w.fill({QStringLiteral("a/uno.mp3")});
    ClickLog log(w.window.get());
    for (QPlainTextEdit* memo : {w.ui()->Memo1, w.ui()->Memo2}) {
        memo->setPlainText(QStringLiteral("uno due"));
        memo->moveCursor(QTextCursor::End);
        memo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(memo->hasFocus());
        QTest::keyClick(memo, Qt::Key_Backspace, Qt::ControlModifier);  // deletes "due"
        QTest::keyClick(memo, Qt::Key_Left, Qt::ControlModifier);       // before "uno "
        // From "uno " with the cursor at the start, this gives "+uno ", Space makes it "+ uno ",
        // Ctrl+Right goes past the word to the end, and the minus completes "+ uno -".
        QTest::keyClick(memo, Qt::Key_Plus);
        QTest::keyClick(memo, Qt::Key_Space);
        QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Minus);
        QCOMPARE(memo->toPlainText(), QStringLiteral("+ uno -"));
    }
    // Leaves time for a late click before checking that there was none.
    QTest::qWait(200);
    QCOMPARE(log.clicked, QStringList());
    QCOMPARE(w.ui()->ListBox1->count(), 1);
    // The plus and minus typed above must not have changed the playing speed.
    QCOMPARE(w.ui()->MediaPlayer1->rate(), 1.0);
    QVERIFY(w.sounds.played.isEmpty());
}

TELLORA_TEST_MAIN(TestTransportKeys)
#include "test_transport_keys.moc"
