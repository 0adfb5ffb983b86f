// The listener's controls beside the buttons, on the real window with a scripted engine: taking
// an entry out and moving one with the counters kept true, ending after this article or in a
// while, the volume and where it is kept, what each does with nothing to act on, and what a
// screen reader is given to say for each (the notifications shown, each counted).
#include "reading/ArticleFetcher.h"
#include "shell/ReadingState.h"
#include "shell/Transport.h"
#include "support/HoldingServer.h"
#include "support/ReadingWindow.h"
#include "support/ShownNotifications.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>

namespace {
const QStringList kFive{"g/a.mp3", "g/b.mp3", "g/c.mp3", "g/d.mp3", "g/e.mp3"};

QStringList entries(const ReadingWindow& w)
{
    QStringList out;
    for (int i = 0; i < w.ui()->ListBox1->count(); ++i)
        out << w.ui()->ListBox1->item(i)->text();
    return out;
}

bool activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Where a case of the tables below starts, with a, b and c listed: nothing read yet ("idle"), b
// clicked in the list ("alone", and paused by the reading key: "alone paused"), a read
// ("playing", "paused"), the end after c ("ended"), or the Open of b failed as the reading moved
// on to it ("open failed": the site answers again afterwards).
void reach(ReadingWindow& w, const QString& state)
{
    Ui::TFPlayListB* u = w.ui();
    w.fill({kFive[0], kFive[1], kFive[2]});
    if (state.startsWith(QLatin1String("alone"))) {
        u->ListBox1->setCurrentRow(1);
        w.window->runHandler([&w] { w.window->ListBox1Click(w.ui()->ListBox1); });
        if (state == QLatin1String("alone paused"))
            w.window->runHandler([&w] { w.window->transport().pause(); });
    }
    if (state == QLatin1String("ended"))
        PlayIndex = 2;
    if (state == QLatin1String("playing") || state == QLatin1String("paused") || state == QLatin1String("ended")
        || state == QLatin1String("open failed"))
        u->btMCILeggi->click();
    if (state == QLatin1String("paused"))
        u->PausaLeggi->click();
    if (state == QLatin1String("ended"))
        w.finishAndTick();
    if (state == QLatin1String("open failed")) {
        w.engine->failOpen(ReadingWindow::address(kFive[1]), QStringLiteral("Cannot open b: the site is away"));
        u->BitBSucc->click();
        QCOMPARE(w.errors.shown.size(), 1);
        w.errors.shown.clear();
        w.engine->stopFailing(ReadingWindow::address(kFive[1]));
    }
}

// The keys of the window, as their shortcuts fire (the key audit of test_transport_keys checks
// who keeps which key).
void press(ReadingWindow& w, const char* shortcut)
{
    auto* key = w.window->findChild<QShortcut*>(QLatin1String(shortcut));
    QVERIFY2(key, shortcut);
    Q_EMIT key->activated();
}
}  // namespace

class TestListenerControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void counters_data();
    void counters();
    void commandsInEachState_data();
    void commandsInEachState();
    void takeOutWhenTheNextFailsToOpen_data();
    void takeOutWhenTheNextFailsToOpen();
    void takeOutTheLastHeard();
    void takeOutFromTheMenu();
    void takenOutFetchIsLetGo();
    void endAfterThisArticle();
    void endInAWhile();
    void endItemsShowWhatHolds_data();
    void endItemsShowWhatHolds();
    void endInAWhilePausesWhatIsHeard_data();
    void endInAWhilePausesWhatIsHeard();
    void endAfterThisGoesWithTheReading();
    void volumeStepsAndIsKept();
    void nothingToActOn();
    void announcements_data();
    void announcements();
};

// PlayIndex, "Articolo:" and the total after taking an entry out or moving one, before, at and
// after the article being read; idle (nothing read yet), reading, paused, and after the end.
void TestListenerControls::counters_data()
{
    QTest::addColumn<QString>("state");   // idle, reading, paused, ended (the reading at `at`), alone (the
                                          // entry at `at` clicked while idle)
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("action");  // "Delete" / "Alt+Up" / "Alt+Down" on a row, or "Ctrl+Delete"
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("list");    // the letters left, in order
    QTest::addColumn<int>("playIndex");
    QTest::addColumn<QString>("article"); // NStrLink
    QTest::addColumn<QString>("total");   // TotLink
    QTest::addColumn<QString>("open");    // the letter the player has open afterwards, "" none
    QTest::addColumn<QStringList>("shown");  // the notifications it gives, in order

    // clang-format off
    QTest::newRow("reading c, out a (before)")   << "reading" << 2 << "Delete"   << 0 << "bcde"  << 1 << "2" << "4" << "c" << QStringList{"tolto: g/a.mp3"};
    QTest::newRow("reading c, out c (itself)")   << "reading" << 2 << "Delete"   << 2 << "abde"  << 2 << "3" << "4" << "d" << QStringList{"tolto: g/c.mp3", "Articolo 3 di 4: g/d.mp3"};
    QTest::newRow("reading c, out d (after)")    << "reading" << 2 << "Delete"   << 3 << "abce"  << 2 << "3" << "4" << "c" << QStringList{"tolto: g/d.mp3"};
    QTest::newRow("reading c, Ctrl+Delete")      << "reading" << 2 << "Ctrl+Delete" << -1 << "abde" << 2 << "3" << "4" << "d" << QStringList{"tolto: g/c.mp3", "Articolo 3 di 4: g/d.mp3"};
    QTest::newRow("paused at c, Ctrl+Delete")    << "paused"  << 2 << "Ctrl+Delete" << -1 << "abde" << 2 << "3" << "4" << "d" << QStringList{"tolto: g/c.mp3", "Articolo 3 di 4: g/d.mp3"};
    QTest::newRow("reading c, c up")             << "reading" << 2 << "Alt+Up"   << 2 << "acbde" << 1 << "2" << "5" << "c" << QStringList{"spostato: g/c.mp3, 2 di 5"};
    QTest::newRow("reading c, c down")           << "reading" << 2 << "Alt+Down" << 2 << "abdce" << 3 << "4" << "5" << "c" << QStringList{"spostato: g/c.mp3, 4 di 5"};
    QTest::newRow("reading c, b down past it")   << "reading" << 2 << "Alt+Down" << 1 << "acbde" << 1 << "2" << "5" << "c" << QStringList{"spostato: g/b.mp3, 3 di 5"};
    QTest::newRow("reading c, d up past it")     << "reading" << 2 << "Alt+Up"   << 3 << "abdce" << 3 << "4" << "5" << "c" << QStringList{"spostato: g/d.mp3, 3 di 5"};
    QTest::newRow("reading c, a down")           << "reading" << 2 << "Alt+Down" << 0 << "bacde" << 2 << "3" << "5" << "c" << QStringList{"spostato: g/a.mp3, 2 di 5"};
    QTest::newRow("reading c, e up")             << "reading" << 2 << "Alt+Up"   << 4 << "abced" << 2 << "3" << "5" << "c" << QStringList{"spostato: g/e.mp3, 4 di 5"};
    QTest::newRow("reading c, a up: no room")    << "reading" << 2 << "Alt+Up"   << 0 << "abcde" << 2 << "3" << "5" << "c" << QStringList{};
    QTest::newRow("reading c, e down: no room")  << "reading" << 2 << "Alt+Down" << 4 << "abcde" << 2 << "3" << "5" << "c" << QStringList{};
    QTest::newRow("idle, out a")                 << "idle"    << 0 << "Delete"   << 0 << "bcde"  << 0 << "0" << ""  << "" << QStringList{"tolto: g/a.mp3"};
    QTest::newRow("idle, out c")                 << "idle"    << 0 << "Delete"   << 2 << "abde"  << 0 << "0" << ""  << "" << QStringList{"tolto: g/c.mp3"};
    QTest::newRow("idle, a down: still from the top") << "idle" << 0 << "Alt+Down" << 0 << "bacde" << 0 << "0" << "" << "" << QStringList{"spostato: g/a.mp3, 2 di 5"};
    QTest::newRow("idle, Ctrl+Delete: nothing")  << "idle"    << 0 << "Ctrl+Delete" << -1 << "abcde" << 0 << "0" << "" << "" << QStringList{};
    QTest::newRow("ended, out e (the last read)") << "ended"  << 4 << "Delete"   << 4 << "abcd"  << 3 << "4" << "4" << "e" << QStringList{"tolto: g/e.mp3"};
    QTest::newRow("ended, out a")                << "ended"   << 4 << "Delete"   << 0 << "bcde"  << 3 << "4" << "4" << "e" << QStringList{"tolto: g/a.mp3"};
    // After the end the reading stays after the last entry, whatever the order: nothing is read again.
    QTest::newRow("ended, e up")                 << "ended"   << 4 << "Alt+Up"   << 4 << "abced" << 4 << "5" << "5" << "e" << QStringList{"spostato: g/e.mp3, 4 di 5"};
    QTest::newRow("ended, d down")               << "ended"   << 4 << "Alt+Down" << 3 << "abced" << 4 << "5" << "5" << "e" << QStringList{"spostato: g/d.mp3, 5 di 5"};
    QTest::newRow("ended, Ctrl+Delete: nothing") << "ended"   << 4 << "Ctrl+Delete" << -1 << "abcde" << 4 << "5" << "5" << "e" << QStringList{};
    // An entry heard alone is no reading: it plays on, whatever moves or leaves, and is not the
    // article Ctrl+Delete takes out.
    QTest::newRow("alone c, Ctrl+Delete: nothing") << "alone" << 2 << "Ctrl+Delete" << -1 << "abcde" << 0 << "0" << "" << "c" << QStringList{};
    QTest::newRow("alone c, out c: plays on")    << "alone"   << 2 << "Delete"   << 2 << "abde"  << 0 << "0" << ""  << "c" << QStringList{"tolto: g/c.mp3"};
    QTest::newRow("alone c, c up")               << "alone"   << 2 << "Alt+Up"   << 2 << "acbde" << 0 << "0" << ""  << "c" << QStringList{"spostato: g/c.mp3, 2 di 5"};
    // clang-format on
}

void TestListenerControls::counters()
{
    QFETCH(QString, state);
    QFETCH(int, at);
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(QString, list);
    QFETCH(int, playIndex);
    QFETCH(QString, article);
    QFETCH(QString, total);
    QFETCH(QString, open);
    QFETCH(QStringList, shown);

    ReadingWindow w;
    ShownNotifications notes(w.window.get());
    QVERIFY(activate(w.window.get()));
    w.fill(kFive);
    Ui::TFPlayListB* u = w.ui();
    if (state != QLatin1String("idle") && state != QLatin1String("alone")) {
        PlayIndex = at;
        u->btMCILeggi->click();
        QCOMPARE(u->NStrLink->text(), QString::number(at + 1));
    }
    if (state == QLatin1String("paused"))
        u->PausaLeggi->click();
    if (state == QLatin1String("ended")) {
        w.finishAndTick();
        QVERIFY(w.idleShown());
    }
    if (state == QLatin1String("alone")) {
        u->ListBox1->setCurrentRow(at);
        w.window->runHandler([&w] { w.window->ListBox1Click(w.ui()->ListBox1); });
        QCOMPARE(w.window->transport().state().now(), Reading::Alone);
    }
    w.engine->clearCalls();
    notes.forgetWhatWasSaid();  // what the start said

    if (action == QLatin1String("Ctrl+Delete")) {
        press(w, "takeOutKey");
    } else {
        u->ListBox1->setCurrentRow(row);
        u->ListBox1->setFocus();
        const int key = action == QLatin1String("Delete") ? Qt::Key_Delete
                      : action == QLatin1String("Alt+Up") ? Qt::Key_Up
                                                          : Qt::Key_Down;
        QTest::keyClick(u->ListBox1, Qt::Key(key),
                        action == QLatin1String("Delete") ? Qt::NoModifier : Qt::AltModifier);
    }

    QString letters;
    for (const QString& e : entries(w))
        letters += e.at(2);
    QCOMPARE(letters, list);
    QCOMPARE(PlayIndex, playIndex);
    QCOMPARE(u->NStrLink->text(), article);
    QCOMPARE(u->TotLink->text(), total);
    const QString file = u->MediaPlayer1->FileName();
    QCOMPARE(u->MediaPlayer1->isOpen() ? file.mid(file.size() - 5, 1) : QString(), open);
    QVERIFY2(w.errors.shown.isEmpty(), qPrintable(w.errors.shown.join(QLatin1Char('\n'))));
    // A move is no choice of an entry to play; taking out another entry opens nothing.
    if (open.isEmpty() || open == kFive[at].mid(2, 1))
        QVERIFY2(w.engine->calls().filter(QStringLiteral("open")).isEmpty(), qPrintable(w.engine->calls().join(' ')));
    // What a screen reader says of it: the entry by its title, and where it went.
    QCOMPARE(notes.take(shown.size()).join(QLatin1String(" | ")), shown.join(QLatin1String(" | ")));

    // The article taken out can be picked again, and the reading reads what the list now says.
    if (state == QLatin1String("reading") && action.contains(QLatin1String("Delete"))) {
        QVERIFY(w.readingShown());
        QVERIFY(w.window->Timer1->isActive());
    }
    if (state == QLatin1String("alone"))
        QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Playing);
    // After the end the next ticks find nothing more to read, whatever was moved or taken out.
    if (state == QLatin1String("ended")) {
        w.engine->clearCalls();
        w.tick();
        w.tick();
        QVERIFY2(w.engine->calls().filter(QStringLiteral("open")).isEmpty(), qPrintable(w.engine->calls().join(' ')));
        QVERIFY(w.idleShown());
        QCOMPARE(u->NStrLink->text(), article);
        QCOMPARE(w.window->transport().state().now(), Reading::Ended);
    }
}

// Each of the listener's commands in each state of the reading: what the player was told, the
// book shown, the state it leaves, and what a screen reader hears. The reading key pauses what is
// heard, an entry heard alone too, which "Pausa/Leggi" leaves alone; a seek on the bar plays, and
// the book says so, so that the next "Pausa/Leggi" shows what is heard.
void TestListenerControls::commandsInEachState_data()
{
    QTest::addColumn<QString>("state");     // as reach() makes it
    QTest::addColumn<QString>("command");   // a key's shortcut, "Pausa/Leggi", "bar" (a step of the bar)
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("openBook");
    QTest::addColumn<int>("after");         // Reading
    QTest::addColumn<QStringList>("shown"); // the notifications it gives, in order

    const QString a = "open " + ReadingWindow::address(kFive[0]);
    const QString b = "open " + ReadingWindow::address(kFive[1]);
    const QStringList none;
    using R = Reading;
    // clang-format off
    QTest::newRow("idle, the reading key: Leggi tutto")   << "idle"  << "readKey" << QStringList{a, "play"} << true << int(R::Playing) << QStringList{"Articolo 1 di 3: g/a.mp3"};
    QTest::newRow("idle, Alt+Right: nothing")             << "idle"  << "forwardKey" << none << false << int(R::Idle) << QStringList{};
    QTest::newRow("alone, the reading key pauses it")     << "alone" << "readKey" << QStringList{"pause"} << false << int(R::AlonePaused) << QStringList{"In pausa"};
    QTest::newRow("alone paused, the reading key resumes") << "alone paused" << "readKey" << QStringList{"resume"} << false << int(R::Alone) << QStringList{"Lettura ripresa"};
    QTest::newRow("alone, Pausa/Leggi: nothing")          << "alone" << "Pausa/Leggi" << none << false << int(R::Alone) << QStringList{};
    QTest::newRow("alone, Alt+Right")                     << "alone" << "forwardKey" << QStringList{"seek 10000"} << false << int(R::Alone) << QStringList{"avanti 10 secondi"};
    QTest::newRow("alone, the bar: plays on, no book")    << "alone" << "bar" << QStringList{"seek 0", "play"} << false << int(R::Alone) << QStringList{};
    QTest::newRow("playing, the reading key")             << "playing" << "readKey" << QStringList{"pause"} << false << int(R::Paused) << QStringList{"In pausa"};
    QTest::newRow("playing, Pausa/Leggi")                 << "playing" << "Pausa/Leggi" << QStringList{"pause"} << false << int(R::Paused) << QStringList{"In pausa"};
    QTest::newRow("paused, the reading key")              << "paused" << "readKey" << QStringList{"resume"} << true << int(R::Playing) << QStringList{"Lettura ripresa"};
    QTest::newRow("paused, the bar: plays, the open book") << "paused" << "bar" << QStringList{"seek 0", "play"} << true << int(R::Playing) << QStringList{};
    QTest::newRow("paused, the bar, then Pausa/Leggi")    << "paused" << "bar+Pausa/Leggi" << QStringList{"seek 0", "play", "pause"} << false << int(R::Paused) << QStringList{"In pausa"};
    QTest::newRow("ended, the reading key: nothing")      << "ended" << "readKey" << none << false << int(R::Ended) << QStringList{};
    QTest::newRow("ended, Alt+Left: nothing")             << "ended" << "backKey" << none << false << int(R::Ended) << QStringList{};
    QTest::newRow("ended, Pausa/Leggi: swaps the books")  << "ended" << "Pausa/Leggi" << none << true << int(R::Ended) << QStringList{};
    QTest::newRow("ended, the bar: the last one again")   << "ended" << "bar" << QStringList{"seek 30000", "seek 0", "play"} << true << int(R::Playing) << QStringList{};
    QTest::newRow("open failed, the reading key: again")  << "open failed" << "readKey" << QStringList{b, "play"} << true << int(R::Playing) << QStringList{"Articolo 2 di 3: g/b.mp3"};
    QTest::newRow("open failed, Alt+Left: nothing")       << "open failed" << "backKey" << none << true << int(R::OpenFailed) << QStringList{};
    // clang-format on
}

void TestListenerControls::commandsInEachState()
{
    QFETCH(QString, state);
    QFETCH(QString, command);
    QFETCH(QStringList, calls);
    QFETCH(bool, openBook);
    QFETCH(int, after);
    QFETCH(QStringList, shown);

    ReadingWindow w;
    w.engine->setDefaultLength(30000);
    ShownNotifications notes(w.window.get());
    reach(w, state);
    Ui::TFPlayListB* u = w.ui();
    notes.take();  // what reaching the state said
    w.engine->clearCalls();  // after the wait: after the end every tick stops the player again
    for (const QString& c : command.split(QLatin1Char('+'))) {
        if (c == QLatin1String("Pausa/Leggi"))
            u->PausaLeggi->click();
        else if (c == QLatin1String("bar"))
            w.window->runHandler([&w] { w.window->ScrollBar1Scroll(w.ui()->ScrollBar1); });
        else
            press(w, qPrintable(c));
    }
    QCOMPARE(w.engine->calls(), calls);
    QCOMPARE(w.readingShown(), openBook);
    QCOMPARE(w.readingShown(), !w.idleShown());
    QCOMPARE(int(w.window->transport().state().now()), after);
    QCOMPARE(notes.take(shown.size()).join(QLatin1String(" | ")), shown.join(QLatin1String(" | ")));
    QVERIFY2(w.errors.shown.isEmpty(), qPrintable(w.errors.shown.join(QLatin1Char('\n'))));
}

// Ctrl+Delete on the article being read, when the one that takes its place cannot be opened,
// leaves the reading as the tick's own move on to it does: the error shown, the timer on (picking
// stays off), the player closed, the open book; the reading key tries that article again.
void TestListenerControls::takeOutWhenTheNextFailsToOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the tick moves on") << "tick";
    QTest::newRow("Ctrl+Delete") << "Ctrl+Delete";
}

void TestListenerControls::takeOutWhenTheNextFailsToOpen()
{
    QFETCH(QString, how);
    ReadingWindow w;
    w.fill({kFive[0], kFive[1], kFive[2]});
    Ui::TFPlayListB* u = w.ui();
    u->btMCILeggi->click();
    const QString b = ReadingWindow::address(kFive[1]);
    w.engine->failOpen(b, QStringLiteral("Cannot open b: the site is away"));
    if (how == QLatin1String("tick"))
        w.finishAndTick();
    else
        press(w, "takeOutKey");
    QCOMPARE(w.errors.shown, QStringList{QStringLiteral("Cannot open b: the site is away.")});
    QVERIFY(w.window->Timer1->isActive());
    QVERIFY(!u->MediaPlayer1->isOpen());
    QVERIFY(w.readingShown());
    QCOMPARE(u->NStrLink->text(), how == QLatin1String("tick") ? QStringLiteral("2") : QStringLiteral("1"));  // b's place
    QCOMPARE(w.window->transport().state().now(), Reading::OpenFailed);
    w.tick();  // a tick with nothing open changes nothing
    QCOMPARE(w.errors.shown.size(), 1);
    QVERIFY(w.window->Timer1->isActive());

    w.engine->stopFailing(b);
    w.engine->clearCalls();
    press(w, "readKey");
    QCOMPARE(w.engine->calls(), (QStringList{"open " + b, "play"}));
    QCOMPARE(w.window->transport().state().now(), Reading::Playing);
}

// Taking out the article being read when it is the last ends the reading as after the last one:
// the player at its end and stopped, the idle picture, the timer still on, "Leggi tutto" idle.
void TestListenerControls::takeOutTheLastHeard()
{
    ReadingWindow w;
    ShownNotifications notes(w.window.get());
    w.fill({kFive[0], kFive[1]});
    Ui::TFPlayListB* u = w.ui();
    PlayIndex = 1;
    u->btMCILeggi->click();
    w.engine->setPosition(400);
    w.engine->clearCalls();
    notes.forgetWhatWasSaid();
    press(w, "takeOutKey");
    QCOMPARE(entries(w), QStringList{kFive[0]});
    w.tick();
    QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Stopped);
    QVERIFY(w.idleShown());
    QVERIFY(w.window->Timer1->isActive());
    QCOMPARE(PlayIndex, 0);
    QCOMPARE(u->NStrLink->text(), QStringLiteral("1"));
    QCOMPARE(u->TotLink->text(), QStringLiteral("1"));
    QCOMPARE(notes.take(2), (QStringList{"tolto: g/b.mp3", "Lettura finita"}));
    // As after the last article of the list it leaves: "Leggi tutto" and "Suc" have nothing to
    // read; "Prec" reads nothing before the first.
    u->btMCILeggi->click();
    u->BitBSucc->click();
    QVERIFY(w.engine->calls().filter(QStringLiteral("open")).isEmpty());

    // From a full list, as well.
    u->btMCIStop->click();
    w.fill({kFive[0], kFive[1], kFive[2], kFive[3], kFive[4], "g/f.mp3", "g/g.mp3", "g/h.mp3", "g/i.mp3", "g/j.mp3"});
    u->ListBox1->setCurrentRow(3);
    QTest::keyClick(u->ListBox1, Qt::Key_Delete);
    QCOMPARE(u->ListBox1->count(), 9);
    QVERIFY(!entries(w).contains(kFive[3]));
    QVERIFY(w.errors.shown.isEmpty());
}

// The playlist's menu takes out the entry under the mouse; the Menu key and Shift+F10 open it for
// the selected one. Its items name their keys.
void TestListenerControls::takeOutFromTheMenu()
{
    ReadingWindow w;
    QVERIFY(activate(w.window.get()));
    ShownNotifications notes(w.window.get());
    w.fill(kFive);
    notes.forgetWhatWasSaid();
    QListWidget* list = w.ui()->ListBox1;
    Q_EMIT list->customContextMenuRequested(list->visualItemRect(list->item(1)).center());
    QMenu* menu = w.window->findChild<QMenu*>(QStringLiteral("playlistMenu"));
    QVERIFY(menu);
    auto* takeOut = menu->findChild<QAction*>(QStringLiteral("takeOutItem"));
    QVERIFY(takeOut && takeOut->isEnabled());
    QCOMPARE(takeOut->text(), QStringLiteral("Togli dalla PlayList"));
    QVERIFY(takeOut->toolTip().contains(QStringLiteral("Canc")));
    auto* endAfter = menu->findChild<QAction*>(QStringLiteral("endAfterItem"));
    QVERIFY(endAfter && endAfter->isCheckable() && endAfter->toolTip().contains(QStringLiteral("Ctrl+D")));
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << a->text();
    for (const char* item : {"Fine dopo questo articolo", "Fine tra 15 minuti", "Fine tra 30 minuti", "Fine tra 60 minuti"})
        QVERIFY2(captions.contains(QLatin1String(item)), item);
    takeOut->trigger();
    menu->close();
    QCOMPARE(entries(w), (QStringList{kFive[0], kFive[2], kFive[3], kFive[4]}));
    QCOMPARE(notes.take(1), QStringList{"tolto: g/b.mp3"});
    QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));

    // Not over an entry: nothing to take out.
    Q_EMIT list->customContextMenuRequested(QPoint(5, list->viewport()->height() - 2));
    menu = w.window->findChild<QMenu*>(QStringLiteral("playlistMenu"));
    QVERIFY(menu);
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("takeOutItem"))->isEnabled());
    menu->close();
    QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));

    for (const auto& [key, mods] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        list->setCurrentRow(2);
        list->setFocus();
        QTest::keyClick(list, key, mods);
        menu = w.window->findChild<QMenu*>(QStringLiteral("playlistMenu"));
        QVERIFY(menu);
        menu->findChild<QAction*>(QStringLiteral("takeOutItem"))->trigger();
        menu->close();
        QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));
    }
    QCOMPARE(entries(w), (QStringList{kFive[0], kFive[2]}));
    QCOMPARE(notes.take(2), (QStringList{"tolto: g/d.mp3", "tolto: g/e.mp3"}));
    QVERIFY(w.errors.shown.isEmpty());
}

// The fetch of an entry taken out while its answer is still coming is let go of: its connection
// goes back to the site, and its copy is forgotten; the other entries keep theirs.
void TestListenerControls::takenOutFetchIsLetGo()
{
    HoldingServer site(QByteArray(3000, 'x'));
    QVERIFY(site.isListening());
    ReadingWindow w(site.origin(), std::make_unique<FakeMediaEngine>());
    w.fill({"quiet1.mp3", "whole.mp3", "silent1.mp3"});
    ArticleFetcher* fetcher = w.ui()->MediaPlayer1->fetcher();
    auto address = [&](const char* entry) { return w.window->audioAddress(QLatin1String(entry)); };
    QTRY_COMPARE(site.heldOpen(), 2);
    QTRY_COMPARE(fetcher->state(address("whole.mp3")), ArticleFetcher::State::Complete);
    for (const char* held : {"quiet1.mp3", "silent1.mp3"}) {
        QCOMPARE(fetcher->state(address(held)), ArticleFetcher::State::Running);
        w.ui()->ListBox1->setCurrentItem(w.ui()->ListBox1->findItems(QLatin1String(held), Qt::MatchExactly).first());
        QTest::keyClick(w.ui()->ListBox1, Qt::Key_Delete);
        QCOMPARE(fetcher->state(address(held)), ArticleFetcher::State::None);
    }
    QTRY_COMPARE_WITH_TIMEOUT(site.heldOpen(), 0, 5000);
    QCOMPARE(entries(w), QStringList{"whole.mp3"});
    QCOMPARE(fetcher->state(address("whole.mp3")), ArticleFetcher::State::Complete);
    QVERIFY(w.errors.shown.isEmpty());
}

// Ctrl+D: at the end of the article being read the reading halts (player stopped, idle picture,
// timer off), with the cursor on the next entry; "Leggi tutto" reads it, and the reading then goes
// on as usual. Pressed again before the end, it is undone.
void TestListenerControls::endAfterThisArticle()
{
    ReadingWindow w;
    ShownNotifications notes(w.window.get());
    w.fill({kFive[0], kFive[1], kFive[2]});
    Ui::TFPlayListB* u = w.ui();
    u->btMCILeggi->click();
    notes.forgetWhatWasSaid();
    press(w, "endAfterKey");
    QVERIFY(w.window->transport().endsAfterThis());
    QCOMPARE(notes.take(1), QStringList{"fine dopo questo articolo"});
    w.engine->clearCalls();
    w.finishAndTick();
    QCOMPARE(w.engine->calls(), QStringList{"stop"});
    QVERIFY(w.idleShown());
    QVERIFY(!w.window->Timer1->isActive());
    QCOMPARE(PlayIndex, 1);
    QCOMPARE(u->NStrLink->text(), QStringLiteral("1"));
    QVERIFY(!w.window->transport().endsAfterThis());

    u->btMCILeggi->click();
    QCOMPARE(u->MediaPlayer1->FileName(), ReadingWindow::address(kFive[1]));
    QCOMPARE(u->NStrLink->text(), QStringLiteral("2"));
    QVERIFY(w.readingShown());
    w.finishAndTick();  // goes on as usual
    QCOMPARE(u->MediaPlayer1->FileName(), ReadingWindow::address(kFive[2]));

    notes.forgetWhatWasSaid();
    press(w, "endAfterKey");
    press(w, "endAfterKey");
    QCOMPARE(notes.take(2), (QStringList{"fine dopo questo articolo", "fine dopo questo articolo annullata"}));
    // "StopCancTutto" ends it too.
    press(w, "endAfterKey");
    u->btMCIStop->click();
    QVERIFY(!w.window->transport().endsAfterThis());
    QVERIFY(w.errors.shown.isEmpty());
}

// "Fine tra N minuti": the sound fades out, then the reading pauses, at the volume it had, so that
// "Pausa/Leggi" goes on from there. (A minute lasts 400 ms here.)
void TestListenerControls::endInAWhile()
{
    ReadingWindow w;
    ShownNotifications notes(w.window.get());
    w.fill({kFive[0], kFive[1]});
    Ui::TFPlayListB* u = w.ui();
    Transport& t = w.window->transport();
    t.setMinuteMs(400);
    u->btMCILeggi->click();
    notes.forgetWhatWasSaid();
    t.setVolume(0.8);
    t.setEndAfterThis(true);
    t.endIn(1);
    QVERIFY(!t.endsAfterThis());  // one at a time
    QCOMPARE(t.endsInMinutes(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(u->MediaPlayer1->volume() < 0.6 && u->MediaPlayer1->volume() > 0, 2000);
    QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Playing);
    QTRY_COMPARE_WITH_TIMEOUT(w.engine->mode(), IMediaEngine::Mode::Paused, 2000);
    QCOMPARE(u->MediaPlayer1->volume(), 0.8);
    QCOMPARE(t.endsInMinutes(), 0);
    QVERIFY(w.idleShown());
    u->PausaLeggi->click();
    QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Playing);

    // Taken back before it comes: nothing fades, nothing pauses.
    t.endIn(1);
    QTest::qWait(100);
    t.endNone();
    QTest::qWait(600);
    QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Playing);
    QCOMPARE(u->MediaPlayer1->volume(), 0.8);
    // And "StopCancTutto" in the middle of the fade leaves the volume as it was.
    t.endIn(1);
    QTRY_VERIFY_WITH_TIMEOUT(u->MediaPlayer1->volume() < 0.6, 2000);
    u->btMCIStop->click();
    QCOMPARE(u->MediaPlayer1->volume(), 0.8);
    QCOMPARE(t.endsInMinutes(), 0);
    QVERIFY(w.errors.shown.isEmpty());
    QCOMPARE(notes.take(7), (QStringList{"volume 80 %", "fine dopo questo articolo", "fine tra 1 minuti", "In pausa",
                                         "Lettura ripresa", "fine tra 1 minuti", "PlayList svuotata"}));
}

// The playlist's menu shows which end holds: the item chosen is checked when the menu opens again,
// and choosing it once more ends it (a checked "Fine tra N minuti" is no new start of the count).
// Choosing another replaces it.
void TestListenerControls::endItemsShowWhatHolds_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("checkedAfter");  // the item checked after the second choice, "" none
    QTest::addColumn<int>("minutes");           // endsInMinutes() then
    QTest::addColumn<bool>("afterThis");        // endsAfterThis() then
    QTest::addColumn<QStringList>("shown");

    const QString after = QStringLiteral("Fine dopo questo articolo");
    const QString m15 = QStringLiteral("Fine tra 15 minuti");
    const QString m30 = QStringLiteral("Fine tra 30 minuti");
    const QString m60 = QStringLiteral("Fine tra 60 minuti");
    // clang-format off
    QTest::newRow("15 minutes, chosen again: ended") << m15 << m15 << "" << 0 << false << QStringList{"fine tra 15 minuti", "fine tra 15 minuti annullata"};
    QTest::newRow("30 minutes, chosen again: ended") << m30 << m30 << "" << 0 << false << QStringList{"fine tra 30 minuti", "fine tra 30 minuti annullata"};
    QTest::newRow("60 minutes, chosen again: ended") << m60 << m60 << "" << 0 << false << QStringList{"fine tra 60 minuti", "fine tra 60 minuti annullata"};
    QTest::newRow("after this, chosen again: ended") << after << after << "" << 0 << false << QStringList{"fine dopo questo articolo", "fine dopo questo articolo annullata"};
    QTest::newRow("15 minutes, then 60")             << m15 << m60 << m60 << 60 << false << QStringList{"fine tra 15 minuti", "fine tra 60 minuti"};
    QTest::newRow("after this, then 30 minutes")     << after << m30 << m30 << 30 << false << QStringList{"fine dopo questo articolo", "fine tra 30 minuti"};
    QTest::newRow("30 minutes, then after this")     << m30 << after << after << 0 << true << QStringList{"fine tra 30 minuti", "fine dopo questo articolo"};
    // clang-format on
}

void TestListenerControls::endItemsShowWhatHolds()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, checkedAfter);
    QFETCH(int, minutes);
    QFETCH(bool, afterThis);
    QFETCH(QStringList, shown);

    ReadingWindow w;
    QVERIFY(activate(w.window.get()));
    w.fill({kFive[0], kFive[1]});
    w.ui()->btMCILeggi->click();
    ShownNotifications notes(w.window.get());
    notes.forgetWhatWasSaid();
    QListWidget* list = w.ui()->ListBox1;
    // The menu as it opens now: the end items that are checked, and then `choose` chosen.
    auto menuOnce = [&](const QString& choose) {
        Q_EMIT list->customContextMenuRequested(list->visualItemRect(list->item(0)).center());
        QMenu* menu = w.window->findChild<QMenu*>(QStringLiteral("playlistMenu"));
        QStringList checked;
        QAction* chosen = nullptr;
        for (QAction* a : menu ? menu->actions() : QList<QAction*>()) {
            if (a->text().startsWith(QLatin1String("Fine ")) && a->isChecked())
                checked << a->text();
            if (a->text() == choose)
                chosen = a;
        }
        if (chosen)
            chosen->trigger();
        if (menu)
            menu->close();
        return menu && (choose.isEmpty() || chosen) ? checked : QStringList{QStringLiteral("<no menu or no item>")};
    };
    QCOMPARE(menuOnce(first), QStringList());
    QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));
    QCOMPARE(menuOnce(second), QStringList{first});
    QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));
    QCOMPARE(menuOnce(QString()), checkedAfter.isEmpty() ? QStringList() : QStringList{checkedAfter});
    QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));
    QCOMPARE(w.window->transport().endsInMinutes(), minutes);
    QCOMPARE(w.window->transport().endsAfterThis(), afterThis);
    QCOMPARE(notes.take(shown.size()).join(QLatin1String(" | ")), shown.join(QLatin1String(" | ")));
}

// The timed end pauses whatever is heard, an entry heard alone too (the reading key then goes on
// with it), and the volume comes back whatever the pause and the seek after it do: a medium lost
// in that seek is reported, and what is read next is heard at the listener's volume.
void TestListenerControls::endInAWhilePausesWhatIsHeard_data()
{
    QTest::addColumn<QString>("heard");  // "alone": an entry clicked while idle; "lost": the reading,
                                         // whose medium is lost in the seek after the pause
    QTest::newRow("an entry heard alone") << "alone";
    QTest::newRow("the medium lost at the pause") << "lost";
}

void TestListenerControls::endInAWhilePausesWhatIsHeard()
{
    QFETCH(QString, heard);
    ReadingWindow w;
    Ui::TFPlayListB* u = w.ui();
    Transport& t = w.window->transport();
    t.setMinuteMs(400);
    t.setVolume(0.8);
    reach(w, heard == QLatin1String("alone") ? QStringLiteral("alone") : QStringLiteral("playing"));
    if (heard == QLatin1String("lost"))
        w.engine->loseOnNextSeek(QStringLiteral("Cannot open a: the copy is gone"));
    t.endIn(1);
    QTRY_VERIFY_WITH_TIMEOUT(u->MediaPlayer1->volume() < 0.6 && u->MediaPlayer1->volume() > 0, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(t.endsInMinutes(), 0, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(u->MediaPlayer1->volume(), 0.8, 1000);
    if (heard == QLatin1String("alone")) {
        QCOMPARE(t.state().now(), Reading::AlonePaused);
        QVERIFY(w.idleShown());
        press(w, "readKey");
        QCOMPARE(t.state().now(), Reading::Alone);
        QVERIFY(w.errors.shown.isEmpty());
        return;
    }
    QCOMPARE(w.errors.shown, QStringList{QStringLiteral("Cannot open a: the copy is gone.")});
    w.engine->clearCalls();
    u->BitBSucc->click();
    QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Playing);
    QCOMPARE(u->MediaPlayer1->volume(), 0.8);
}

// "Fine dopo questo articolo" is the reading's, not one article's: "Suc" and Ctrl+Delete take it
// to the article read then, and the reading halts at that one's end.
void TestListenerControls::endAfterThisGoesWithTheReading()
{
    ReadingWindow w;
    ShownNotifications notes(w.window.get());
    w.fill(kFive);
    Ui::TFPlayListB* u = w.ui();
    u->btMCILeggi->click();
    press(w, "endAfterKey");
    press(w, "takeOutKey");  // a goes; b is read
    QCOMPARE(u->MediaPlayer1->FileName(), ReadingWindow::address(kFive[1]));
    QVERIFY(w.window->transport().endsAfterThis());
    u->BitBSucc->click();  // c
    QVERIFY(w.window->transport().endsAfterThis());
    w.engine->clearCalls();
    notes.forgetWhatWasSaid();
    w.finishAndTick();
    QCOMPARE(w.engine->calls(), QStringList{"stop"});
    QVERIFY(!w.window->Timer1->isActive());
    QVERIFY(!w.window->transport().endsAfterThis());
    QCOMPARE(PlayIndex, 2);  // d, in the list as it now stands
    QCOMPARE(notes.take(1), QStringList{QStringLiteral("Lettura fermata alla fine dell'articolo")});
    u->btMCILeggi->click();
    QCOMPARE(u->MediaPlayer1->FileName(), ReadingWindow::address(kFive[3]));
    QVERIFY(w.errors.shown.isEmpty());
}

// Ctrl+Up and Ctrl+Down step by 10 % between 0 and 150 %, say where they are, and the volume is
// kept in the settings (read back at the next start); the player plays at it.
void TestListenerControls::volumeStepsAndIsKept()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tellora-brevilo.conf"));
    {
        QSettings settings(file, QSettings::IniFormat);
        ReadingWindow w;
        ShownNotifications notes(w.window.get());
        w.window->transport().keepVolumeIn(settings);
        QCOMPARE(w.window->transport().volume(), 1.0);
        for (int i = 0; i < 7; ++i)
            press(w, "louderKey");
        QCOMPARE(w.window->transport().volume(), 1.5);
        for (int i = 0; i < 7; ++i)
            press(w, "softerKey");
        QCOMPARE(w.window->transport().volume(), 0.8);
        QCOMPARE(w.ui()->MediaPlayer1->volume(), 0.8);
        for (int i = 0; i < 9; ++i)
            press(w, "softerKey");
        QCOMPARE(w.window->transport().volume(), 0.0);
        press(w, "louderKey");
        press(w, "louderKey");
        press(w, "louderKey");
        // Each press is heard, the ones at an end too: there the listener hears where it stands.
        QCOMPARE(notes.take(26), (QStringList{"volume 110 %", "volume 120 %", "volume 130 %", "volume 140 %",
                                            "volume 150 %", "volume 150 %", "volume 150 %",
                                            "volume 140 %", "volume 130 %", "volume 120 %", "volume 110 %",
                                            "volume 100 %", "volume 90 %", "volume 80 %",
                                            "volume 70 %", "volume 60 %", "volume 50 %", "volume 40 %",
                                            "volume 30 %", "volume 20 %", "volume 10 %", "volume 0 %", "volume 0 %",
                                            "volume 10 %", "volume 20 %", "volume 30 %"}));
    }
    QSettings written(file, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("volume")).toDouble(), 0.3);
    written.setValue(QStringLiteral("volume"), 1.2);
    written.sync();
    ReadingWindow w;
    QSettings settings(file, QSettings::IniFormat);
    w.window->transport().keepVolumeIn(settings);
    QCOMPARE(w.window->transport().volume(), 1.2);
    QCOMPARE(w.ui()->MediaPlayer1->volume(), 1.2);
    w.fill({kFive[0]});
    w.ui()->btMCILeggi->click();
    QCOMPARE(w.ui()->MediaPlayer1->volume(), 1.2);
    QVERIFY(w.sounds.played.isEmpty());
}

// With nothing open, or nothing in the list, the new keys do nothing and show nothing.
void TestListenerControls::nothingToActOn()
{
    ReadingWindow w;
    QVERIFY(activate(w.window.get()));
    ShownNotifications notes(w.window.get());
    for (const char* key : {"backKey", "forwardKey", "takeOutKey"})
        press(w, key);
    QCOMPARE(notes.take(), QStringList());
    w.fill({kFive[0]});
    notes.forgetWhatWasSaid();
    for (const char* key : {"backKey", "forwardKey", "takeOutKey"})
        press(w, key);
    w.ui()->ListBox1->setFocus();
    QTest::keyClick(w.ui()->ListBox1, Qt::Key_Up, Qt::AltModifier);  // nothing selected
    QTest::keyClick(w.ui()->ListBox1, Qt::Key_Delete);
    QCOMPARE(entries(w), QStringList{kFive[0]});
    QCOMPARE(w.engine->calls(), QStringList());
    QCOMPARE(notes.take(), QStringList());
    QVERIFY(w.errors.shown.isEmpty());

    // After "StopCancTutto" as well.
    w.ui()->btMCILeggi->click();
    w.ui()->btMCIStop->click();
    w.engine->clearCalls();
    notes.forgetWhatWasSaid();
    for (const char* key : {"backKey", "forwardKey", "takeOutKey"})
        press(w, key);
    QCOMPARE(w.engine->calls(), QStringList());
    QCOMPARE(notes.take(), QStringList());
    QVERIFY(w.errors.shown.isEmpty());
}

// What a screen reader is given for the listener's keys, each press counted: a second press that
// says the same text is shown again, and a key that cannot act shows nothing. The reading is of
// three entries of 60 s, halfway through the first (or at the end of the last, or after the
// second failed to open), at the volume the row starts from.
void TestListenerControls::announcements_data()
{
    QTest::addColumn<QString>("state");  // idle, reading, paused, ended, failed
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("keys");   // the shortcuts pressed, in order
    QTest::addColumn<QStringList>("shown");

    const QString back = QStringLiteral("indietro 10 secondi");
    const QString forward = QStringLiteral("avanti 10 secondi");
    const QString idle = QStringLiteral("Fermo; 3 di 10 nella PlayList");
    const QString over = QStringLiteral("Lettura finita; 3 di 10 nella PlayList");
    const QString reading = QStringLiteral("g/a.mp3; Articolo 1 di 3; 50 %; in lettura");
    const QString paused = QStringLiteral("g/a.mp3; Articolo 1 di 3; 50 %; in pausa");
    // clang-format off
    QTest::newRow("Alt+Left, reading")             << "reading" << 1.0 << "backKey"               << QStringList{back};
    QTest::newRow("Alt+Left twice, reading")       << "reading" << 1.0 << "backKey backKey"       << QStringList{back, back};
    QTest::newRow("Alt+Right, reading")            << "reading" << 1.0 << "forwardKey"            << QStringList{forward};
    QTest::newRow("Alt+Right twice, paused")       << "paused"  << 1.0 << "forwardKey forwardKey" << QStringList{forward, forward};
    QTest::newRow("Alt+Left, Alt+Right, Alt+Left") << "reading" << 1.0 << "backKey forwardKey backKey" << QStringList{back, forward, back};
    QTest::newRow("Alt+Left and Alt+Right idle: nothing")      << "idle"  << 1.0 << "backKey forwardKey" << QStringList{};
    QTest::newRow("Alt+Left and Alt+Right after the end: nothing") << "ended" << 1.0 << "backKey forwardKey" << QStringList{};
    QTest::newRow("Ctrl+I, reading")               << "reading" << 1.0 << "whereKey"              << QStringList{reading};
    QTest::newRow("Ctrl+I twice, paused")          << "paused"  << 1.0 << "whereKey whereKey"     << QStringList{paused, paused};
    QTest::newRow("Ctrl+I twice, idle")            << "idle"    << 1.0 << "whereKey whereKey"     << QStringList{idle, idle};
    QTest::newRow("Ctrl+I twice, after the end")   << "ended"   << 1.0 << "whereKey whereKey"     << QStringList{over, over};
    QTest::newRow("Ctrl+I after a failed Open")    << "failed"  << 1.0 << "whereKey"              << QStringList{idle};
    QTest::newRow("Ctrl+Up")                       << "idle"    << 1.0 << "louderKey"             << QStringList{"volume 110 %"};
    QTest::newRow("Ctrl+Up to 150 % and once more") << "reading" << 1.4 << "louderKey louderKey"  << QStringList{"volume 150 %", "volume 150 %"};
    QTest::newRow("Ctrl+Up at 150 %, right after it was said") << "reading" << 1.5 << "louderKey" << QStringList{"volume 150 %"};
    QTest::newRow("Ctrl+Down at 0 %, twice")       << "idle"    << 0.0 << "softerKey softerKey"   << QStringList{"volume 0 %", "volume 0 %"};
    QTest::newRow("Ctrl+D twice")                  << "reading" << 1.0 << "endAfterKey endAfterKey" << QStringList{"fine dopo questo articolo", "fine dopo questo articolo annullata"};
    // clang-format on
}

void TestListenerControls::announcements()
{
    QFETCH(QString, state);
    QFETCH(double, volume);
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);

    ReadingWindow w;
    QVERIFY(activate(w.window.get()));
    ShownNotifications notes(w.window.get());
    Ui::TFPlayListB* u = w.ui();
    w.engine->setDefaultLength(60000);
    w.fill({kFive[0], kFive[1], kFive[2]});
    if (state == QLatin1String("reading") || state == QLatin1String("paused")) {
        u->btMCILeggi->click();
        w.engine->setPosition(30000);
        w.tick();
        if (state == QLatin1String("paused"))
            u->PausaLeggi->click();
    } else if (state == QLatin1String("ended")) {
        PlayIndex = 2;
        u->btMCILeggi->click();
        w.finishAndTick();
        QVERIFY(w.idleShown());
        QVERIFY(w.window->Timer1->isActive());
    } else if (state == QLatin1String("failed")) {
        w.engine->failOpen(ReadingWindow::address(kFive[1]), QStringLiteral("Cannot open it: file not found (HTTP 404)"));
        u->btMCILeggi->click();
        w.finishAndTick();
        QCOMPARE(w.errors.shown.size(), 1);
    }
    w.window->transport().setVolume(volume);
    // What the start said has been shown: a text the row repeats was the last one shown.
    const QStringList before = notes.take(1, ShownNotifications::kBurstMs);
    if (volume != 1.0)
        QCOMPARE(before.last(), volumeCaption(volume));

    for (const QString& key : keys.split(QLatin1Char(' ')))
        press(w, qPrintable(key));
    // After the end a tick comes once a second: the one after the keys must add nothing.
    if (state == QLatin1String("ended"))
        QTest::qWait(1200);
    QCOMPARE(notes.take(shown.size()).join(QLatin1String(" | ")), shown.join(QLatin1String(" | ")));
}

TELLORA_TEST_MAIN(TestListenerControls)
#include "test_listener_controls.moc"
