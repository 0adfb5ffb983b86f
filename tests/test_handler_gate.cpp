// While an Open is pending, what arrives for another handler waits its turn and then runs in
// order, after the Open's own continuation (or its error box), on what the user did it to.
// "StopCancTutto" drops the reading's commands that wait and lets the page's events, the home
// button, "?" and mouse-overs run in their place; "Uscita" drops everything. Error boxes never
// hide one another and always close.
#include "picking/TWebBrowser.h"
#include "shell/MprisPlayer.h"
#include "support/FakeDocument.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include "help/UnFormGuida.h"
#include "shell/SharedState.h"

#include <QDBusConnection>
#include <QMessageBox>

namespace {
const QString boom = QStringLiteral("Cannot open %1: boom").arg(ReadingWindow::address("a.mp3"));

// The engine's calls with the addresses shortened to the entry ("open a.mp3").
QStringList shortCalls(const QStringList& calls)
{
    QStringList out;
    for (QString c : calls)
        out << c.replace(ReadingWindow::address(QString()), QString());
    return out;
}
}  // namespace

Q_DECLARE_METATYPE(std::function<void(ReadingWindow&, MprisPlayer&, FakeDocument&)>)
using Arrival = std::function<void(ReadingWindow&, MprisPlayer&, FakeDocument&)>;

namespace {
// A click on playlist entry `row`: the row is selected, then clicked.
void clickEntry(ReadingWindow& r, int row)
{
    QListWidget* list = r.ui()->ListBox1;
    list->setCurrentRow(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// An error display that, while its box is up, lets `whileUp` act as the user would.
struct ActingErrorDisplay : IErrorDisplay {
    std::function<void()> whileUp;
    QStringList shown;
    void showError(const QString& text) override
    {
        shown << text;
        if (auto act = std::exchange(whileUp, {}))
            act();
    }
};
}  // namespace

class TestHandlerGate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrivalsWhileOpenPending_data();
    void arrivalsWhileOpenPending();
    void severalArrivalsInOrder_data();
    void severalArrivalsInOrder();
    void ticksInsidePendingOpenAreSkipped();
    void endsWhileALoopIsUp_data();
    void endsWhileALoopIsUp();
    void boxesCloseAndFollowEachOther_data();
    void boxesCloseAndFollowEachOther();
};

void TestHandlerGate::arrivalsWhileOpenPending_data()
{
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<QString>("outcome");       // of the pending Open: ok, fail, stop
    QTest::addColumn<QStringList>("calls");     // the engine's, after all has run
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("entries");           // in the playlist afterwards
    QTest::addColumn<QStringList>("sounds");

    const std::pair<const char*, Arrival> arrivals[] = {
        {"Pausa/Leggi", [](ReadingWindow& r, MprisPlayer&, FakeDocument&) { r.ui()->PausaLeggi->click(); }},
        {"Suc", [](ReadingWindow& r, MprisPlayer&, FakeDocument&) { r.ui()->BitBSucc->click(); }},
        {"Prec", [](ReadingWindow& r, MprisPlayer&, FakeDocument&) { r.ui()->BitBPrec->click(); }},
        {"list click",
         [](ReadingWindow& r, MprisPlayer&, FakeDocument&) {
             QListWidget* list = r.ui()->ListBox1;
             list->setCurrentRow(1);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
         }},
        {"scroll",
         [](ReadingWindow& r, MprisPlayer&, FakeDocument&) {
             r.ui()->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
         }},
        {"MPRIS PlayPause", [](ReadingWindow&, MprisPlayer& m, FakeDocument&) { m.playPause(); }},
        {"MPRIS Next", [](ReadingWindow&, MprisPlayer& m, FakeDocument&) { m.next(); }},
        {"MPRIS Seek", [](ReadingWindow&, MprisPlayer& m, FakeDocument&) { m.seek(500000); }},
        {"MPRIS Stop", [](ReadingWindow&, MprisPlayer& m, FakeDocument&) { m.stop(); }},
        {"mouse-over",
         [](ReadingWindow&, MprisPlayer&, FakeDocument& d) {
             d.hover(QStringLiteral("A"), ReadingWindow::address(QStringLiteral("d.mp3")));
         }},
        {"Leggi tutto again", [](ReadingWindow& r, MprisPlayer&, FakeDocument&) { r.ui()->btMCILeggi->click(); }},
    };
    const QString noDevice = QStringLiteral("No MCI device open.");
    const QString boomShown = boom + QLatin1Char('.');
    // What each arrival has done by the end, after an Open that succeeded / failed.
    const QList<QStringList> afterOk = {
        // (the scroll step was meant for the medium before the Open: it does nothing; an MPRIS
        // seek moves the place and leaves the article playing as it was)
        {"pause"}, {"close", "open b.mp3"}, {}, {"close", "open b.mp3"}, {},
        {"pause"}, {"close", "open b.mp3"}, {"seek 500"}, {"pause"}, {}, {"close", "open a.mp3"},
    };
    const QList<QStringList> afterFail = {
        {}, {"open b.mp3"}, {}, {"open b.mp3"}, {}, {"open a.mp3"}, {"open b.mp3"}, {}, {}, {}, {"open a.mp3"},
    };
    // (an MPRIS seek with nothing open does nothing, and shows nothing, as MPRIS asks)
    const QList<QStringList> boxesAfterFail = {
        {}, {}, {}, {}, {noDevice}, {}, {}, {}, {}, {}, {},
    };
    for (int i = 0; i < int(std::size(arrivals)); ++i) {
        const auto& [name, arrival] = arrivals[i];
        const bool pick = i == 9;
        QTest::addRow("%s, then the Open succeeds", name)
            << arrival << "ok" << QStringList({"open a.mp3", "play"}) + afterOk[i] << QStringList() << 3
            << QStringList();
        QTest::addRow("%s, then the Open fails", name)
            << arrival << "fail" << QStringList({"open a.mp3"}) + afterFail[i]
            << QStringList({boomShown}) + boxesAfterFail[i] << (pick ? 4 : 3)
            << (pick ? QStringList{kNavigationStartSound} : QStringList());
        // The mouse-over came before the Stop: it picks (the reading had not started), then the
        // Stop empties the list.
        QTest::addRow("%s, then StopCancTutto", name)
            << arrival << "stop" << QStringList({"open a.mp3", "cancel"}) << QStringList() << 0
            << (pick ? QStringList{kNavigationStartSound, kLogOffSound} : QStringList{kLogOffSound});
    }
}

void TestHandlerGate::arrivalsWhileOpenPending()
{
    QFETCH(Arrival, arrival);
    QFETCH(QString, outcome);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, boxes);
    QFETCH(int, entries);
    QFETCH(QStringList, sounds);

    ReadingWindow r;
    auto document = std::make_shared<FakeDocument>();
    r.ui()->WebBrowser1->setDocument(document);
    r.ui()->WebBrowser1->OnDocumentComplete(r.ui()->WebBrowser1, nullptr, QVariant());
    MprisPlayer mpris(*r.window, QDBusConnection(QStringLiteral("none")));
    r.fill({"a.mp3", "b.mp3", "c.mp3"});
    r.engine->holdOpens(true);

    r.ui()->btMCILeggi->click();
    QVERIFY(r.ui()->MediaPlayer1->isOpenPending());
    arrival(r, mpris, *document);
    QCoreApplication::processEvents();  // MPRIS commands come through the event queue
    // Nothing has run yet: not inside the pending Open, not beside it.
    QCOMPARE(shortCalls(r.engine->calls()), QStringList({"open a.mp3"}));
    QCOMPARE(r.ui()->NStrLink->text(), QStringLiteral("1"));
    QCOMPARE(r.ui()->ListBox1->count(), 3);
    QVERIFY(r.errors.shown.isEmpty());
    QVERIFY(r.window->gate().waiting() > 0);

    if (outcome == QLatin1String("ok"))
        r.engine->completeOpen();
    else if (outcome == QLatin1String("fail"))
        r.engine->failPendingOpen(boom);
    else
        r.ui()->btMCIStop->click();
    QTest::qWait(20);

    QStringList actual = shortCalls(r.engine->calls());
    QCOMPARE(actual.size(), calls.size());
    for (int i = 0; i < calls.size(); ++i) {
        if (calls[i].endsWith(QLatin1Char('*')))
            QVERIFY2(actual[i].startsWith(calls[i].chopped(1)), qPrintable(actual.join(", ")));
        else
            QCOMPARE(actual[i], calls[i]);
    }
    QCOMPARE(r.errors.shown, boxes);
    QCOMPARE(r.ui()->ListBox1->count(), entries);
    // (An arrival that opened another article leaves that Open pending: the fake holds it.)
    if (!r.ui()->MediaPlayer1->isOpenPending())
        QCOMPARE(r.window->gate().waiting(), 0);
    QCOMPARE(r.sounds.played, sounds);
    if (outcome == QLatin1String("stop"))
        QVERIFY(!r.window->Timer1->isActive());
}

// Two and three arrivals while "Leggi tutto" opens a.mp3 (the playlist is a, b, c), then the
// Open's outcome: each runs in its turn, in the order it came, on what the user did it to.
// "stop" and "exit" among the arrivals are "StopCancTutto" and "Uscita".
void TestHandlerGate::severalArrivalsInOrder_data()
{
    QTest::addColumn<QStringList>("arrivals");
    QTest::addColumn<QString>("outcome");   // ok, fail; none when a stop or exit ended the Open
    QTest::addColumn<QStringList>("calls");  // the engine's after "open a.mp3"
    QTest::addColumn<QStringList>("sounds");
    QTest::addColumn<QStringList>("after");  // the playlist afterwards
    QTest::addColumn<QStringList>("seen");   // page hooked, home, guide: what the kept ones did

    const QStringList abc{"a.mp3", "b.mp3", "c.mp3"};
    const QStringList abcd = abc + QStringList{"d.mp3"};
    const QString nav = kNavigationStartSound, off = kLogOffSound;
    QTest::newRow("click b, click c: b then c")
        << QStringList{"click b", "click c"} << "ok"
        << QStringList{"play", "close", "open b.mp3", "play", "close", "open c.mp3", "play"} << QStringList() << abc
        << QStringList();
    QTest::newRow("click c, click b: c then b")
        << QStringList{"click c", "click b"} << "ok"
        << QStringList{"play", "close", "open c.mp3", "play", "close", "open b.mp3", "play"} << QStringList() << abc
        << QStringList();
    QTest::newRow("click b, scroll, click c: the step's medium is gone")
        << QStringList{"click b", "scroll", "click c"} << "ok"
        << QStringList{"play", "close", "open b.mp3", "play", "close", "open c.mp3", "play"} << QStringList() << abc
        << QStringList();
    QTest::newRow("click b, click c, the Open fails: both still open")
        << QStringList{"click b", "click c"} << "fail"
        << QStringList{"open b.mp3", "play", "close", "open c.mp3", "play"} << QStringList() << abc << QStringList();
    QTest::newRow("page loads, stop: the page is hooked")
        << QStringList{"page loads", "stop"} << "none" << QStringList{"cancel"} << QStringList{off} << QStringList()
        << QStringList{"hooked"};
    QTest::newRow("HomeGiornali, Suc, stop: home, no Suc")
        << QStringList{"HomeGiornali", "Suc", "stop"} << "none" << QStringList{"cancel"} << QStringList{off}
        << QStringList() << QStringList{"home"};
    QTest::newRow("Suc, ?, page loads, stop: the guide and the hook, no Suc")
        << QStringList{"Suc", "?", "page loads", "stop"} << "none" << QStringList{"cancel"} << QStringList{off}
        << QStringList() << QStringList{"hooked", "guide"};
    QTest::newRow("hover d, stop: picked, then emptied")
        << QStringList{"hover d", "stop"} << "none" << QStringList{"cancel"} << QStringList{nav, off} << QStringList()
        << QStringList();
    QTest::newRow("click b, stop, hover d: the pick after the Stop stays")
        << QStringList{"click b", "stop", "hover d"} << "none" << QStringList{"cancel"} << QStringList{off, nav}
        << QStringList{"d.mp3"} << QStringList();
    QTest::newRow("page loads, HomeGiornali, exit: nothing runs but the exit")
        << QStringList{"page loads", "HomeGiornali", "exit"} << "none" << QStringList{"cancel"} << QStringList()
        << QStringList() << QStringList();
    QTest::newRow("hover d, Suc: the reading ignores the pick, Suc reads b")
        << QStringList{"hover d", "Suc"} << "ok" << QStringList{"play", "close", "open b.mp3", "play"} << QStringList()
        << abc << QStringList();
    QTest::newRow("hover d, Suc, the Open fails: the pick, then Suc reads b")
        << QStringList{"hover d", "Suc"} << "fail" << QStringList{"open b.mp3", "play"} << QStringList{nav} << abcd
        << QStringList();
}

void TestHandlerGate::severalArrivalsInOrder()
{
    QFETCH(QStringList, arrivals);
    QFETCH(QString, outcome);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, sounds);
    QFETCH(QStringList, after);
    QFETCH(QStringList, seen);

    TFormGuida guide(ReadingWindow::deadOrigin);
    ReadingWindow r;
    r.window->setGuideWindow(&guide);
    Ui::TFPlayListB* u = r.ui();
    // The start-up navigation (to where nothing listens) is over: its page does not complete later.
    QTRY_VERIFY_WITH_TIMEOUT(u->WebBrowser1->Document(), 10000);
    auto menu = std::make_shared<FakeDocument>();
    u->WebBrowser1->setDocument(menu);
    u->WebBrowser1->OnDocumentComplete(u->WebBrowser1, nullptr, QVariant());
    auto paper = std::make_shared<FakeDocument>();
    r.fill({"a.mp3", "b.mp3", "c.mp3"});
    r.engine->holdOpens(true);
    u->btMCILeggi->click();
    QVERIFY(u->MediaPlayer1->isOpenPending());
    r.engine->clearCalls();

    for (const QString& a : arrivals) {
        if (a == QLatin1String("click b"))
            clickEntry(r, 1);
        else if (a == QLatin1String("click c"))
            clickEntry(r, 2);
        else if (a == QLatin1String("scroll"))
            u->ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
        else if (a == QLatin1String("Suc"))
            u->BitBSucc->click();
        else if (a == QLatin1String("HomeGiornali"))
            u->BitBtn2->click();
        else if (a == QLatin1String("?"))
            u->Info->click();
        else if (a == QLatin1String("hover d"))
            menu->hover(QStringLiteral("A"), ReadingWindow::address(QStringLiteral("d.mp3")));
        else if (a == QLatin1String("page loads")) {
            QVariant url(QStringLiteral("http://127.0.0.1:9/giornale.html"));
            u->WebBrowser1->OnBeforeNavigate2(u->WebBrowser1, nullptr, url);
            u->WebBrowser1->setDocument(paper);
            u->WebBrowser1->OnDocumentComplete(u->WebBrowser1, nullptr, QVariant());
        } else if (a == QLatin1String("stop"))
            u->btMCIStop->click();
        else if (a == QLatin1String("exit"))
            u->Uscita->click();
        else
            QFAIL(qPrintable(a));
    }
    if (outcome != QLatin1String("none")) {
        QVERIFY(r.window->gate().waiting() > 0);
        QCOMPARE(r.engine->calls(), QStringList());
        r.engine->holdOpens(false);  // the Opens that follow answer at once
        if (outcome == QLatin1String("ok"))
            r.engine->completeOpen();
        else
            r.engine->failPendingOpen(boom);
    }
    QTest::qWait(20);

    QCOMPARE(shortCalls(r.engine->calls()), calls);
    QCOMPARE(r.sounds.played, sounds);
    QStringList entries;
    for (int i = 0; i < u->ListBox1->count(); ++i)
        entries << u->ListBox1->item(i)->text();
    QCOMPARE(entries, after);
    QCOMPARE(r.window->gate().waiting(), 0);
    QCOMPARE(r.errors.shown, outcome == QLatin1String("fail") ? QStringList{boom + QLatin1Char('.')} : QStringList());
    QCOMPARE(bool(paper->onmouseover()), seen.contains(QStringLiteral("hooked")));
    QCOMPARE(HomeAddress.isEmpty(), !seen.contains(QStringLiteral("home")));
    QCOMPARE(guide.isVisible(), seen.contains(QStringLiteral("guide")));
    if (seen.contains(QStringLiteral("hooked"))) {
        // The page hooked after the Stop picks.
        paper->hover(QStringLiteral("A"), ReadingWindow::address(QStringLiteral("e.mp3")));
        QCOMPARE(u->ListBox1->count(), 1);
    }
    guide.hide();
}

// The progress timer keeps firing while an Open waits: those ticks are dropped, neither run (the
// bar and the percentage keep what the last tick before the wait showed) nor kept in line; the
// first tick after the Open finds the new medium.
void TestHandlerGate::ticksInsidePendingOpenAreSkipped()
{
    ReadingWindow r;
    Ui::TFPlayListB* u = r.ui();
    // The start-up navigation is over: only ticks could come during the wait.
    QTRY_VERIFY_WITH_TIMEOUT(u->WebBrowser1->Document(), 10000);
    r.fill({"a.mp3", "b.mp3"});
    r.engine->setDefaultLength(10000);
    u->btMCILeggi->click();
    QVERIFY(r.window->Timer1->isActive());
    r.engine->setPosition(4000);
    r.tick();
    QCOMPARE(u->ScrollBar1->value(), 4000);
    const QString percent = u->Label1->text();
    r.engine->holdOpens(true);
    u->BitBSucc->click();
    QVERIFY(u->MediaPlayer1->isOpenPending());
    r.engine->clearCalls();

    int fired = 0;
    connect(r.window->Timer1, &QTimer::timeout, r.window.get(), [&] { ++fired; });
    QTest::qWait(200);  // some six ticks
    QVERIFY(fired >= 3);
    QCOMPARE(u->ScrollBar1->value(), 4000);   // none ran
    QCOMPARE(u->Label1->text(), percent);
    QCOMPARE(r.window->gate().waiting(), 0);  // none waits
    QCOMPARE(r.engine->calls(), QStringList());

    r.engine->completeOpen();
    QTRY_COMPARE(u->ScrollBar1->value(), 0);  // the next tick shows b.mp3 from its start
    QCOMPARE(shortCalls(r.engine->calls()), QStringList({"play"}));
    QCOMPARE(u->NStrLink->text(), QStringLiteral("2"));
    QVERIFY(r.errors.shown.isEmpty());
}

void TestHandlerGate::endsWhileALoopIsUp_data()
{
    QTest::addColumn<QString>("loop");     // box: the failed Open's error box; pass: "Pausa/Leggi"'s
    QTest::addColumn<QString>("command");  // stop, exit
    for (const char* loop : {"box", "pass"})
        for (const char* command : {"stop", "exit"})
            QTest::addRow("%s, %s", loop, command) << loop << command;
}

// "StopCancTutto" or "Uscita" pressed while an error box or "Pausa/Leggi"'s message pass is up,
// after "Suc" and "HomeGiornali": it runs once the loop is over. The Stop drops "Suc" and lets
// "HomeGiornali" run before it; the exit drops both.
void TestHandlerGate::endsWhileALoopIsUp()
{
    QFETCH(QString, loop);
    QFETCH(QString, command);

    ActingErrorDisplay boxes;
    ReadingWindow r(&boxes);
    Ui::TFPlayListB* u = r.ui();
    r.fill({"a.mp3", "b.mp3"});
    QAbstractButton* ending = command == QLatin1String("stop") ? static_cast<QAbstractButton*>(u->btMCIStop) : u->Uscita;
    bool ranInside = false;
    auto actions = [&] {
        u->BitBSucc->click();
        u->BitBtn2->click();
        ending->click();
        ranInside = u->ListBox1->count() == 0 || !HomeAddress.isEmpty();
    };
    if (loop == QLatin1String("box")) {
        r.engine->holdOpens(true);
        u->btMCILeggi->click();
        boxes.whileUp = actions;
        r.engine->failPendingOpen(boom);
    } else {
        u->btMCILeggi->click();
        // Delivered by the message pass.
        QTimer::singleShot(0, r.window.get(), actions);
        u->PausaLeggi->click();
    }
    QTest::qWait(20);
    QVERIFY(!ranInside);  // it waited for the loop
    QVERIFY(r.engine->calls().filter(QStringLiteral("b.mp3")).isEmpty());  // "Suc" was dropped
    QVERIFY(!r.window->Timer1->isActive());
    QCOMPARE(u->ListBox1->count(), 0);
    QCOMPARE(r.window->gate().waiting(), 0);
    QCOMPARE(boxes.shown, loop == QLatin1String("box") ? QStringList{boom + QLatin1Char('.')} : QStringList());
    if (command == QLatin1String("stop")) {
        QCOMPARE(HomeAddress, r.window->homeAddress());
        QCOMPARE(r.sounds.played, QStringList{kLogOffSound});
        QVERIFY(!u->MediaPlayer1->isOpen());
    } else {
        QVERIFY(HomeAddress.isEmpty());
        QVERIFY(r.sounds.played.isEmpty());
    }
}

void TestHandlerGate::boxesCloseAndFollowEachOther_data()
{
    QTest::addColumn<QString>("close");
    QTest::newRow("Return") << "return";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("OK clicked") << "click";
}

// The Open fails while a step of the bar waits: its box closes with the usual keys and the
// button, then the step runs and its own, different box follows. The same failure again is not
// shown twice.
void TestHandlerGate::boxesCloseAndFollowEachOther()
{
    QFETCH(QString, close);
    MessageBoxErrorDisplay boxes;
    ReadingWindow r(&boxes);
    r.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    r.fill({"a.mp3"});
    r.engine->holdOpens(true);
    r.ui()->btMCILeggi->click();
    r.ui()->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCoreApplication::processEvents();

    QStringList seen;
    bool stuck = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (!seen.isEmpty() && seen.last() == box->text()) {
            stuck = true;  // the previous close did not take
            return;
        }
        seen << box->text();
        if (close == QLatin1String("return"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (close == QLatin1String("esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    closer.start(50);
    r.engine->failPendingOpen(boom);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 5000);
    QTest::qWait(200);
    QVERIFY(!stuck);
    QCOMPARE(seen, QStringList({boom + QLatin1Char('.'), QStringLiteral("No MCI device open.")}));
    QVERIFY(!QApplication::activeModalWidget());
}

TELLORA_TEST_MAIN(TestHandlerGate)
#include "test_handler_gate.moc"
