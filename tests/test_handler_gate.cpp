// While an Open is pending, what arrives for another handler waits its turn and then runs in
// order, after the Open's own continuation (or its error box); the commands that end a reading
// drop it. Error boxes never hide one another and always close.
#include "picking/TWebBrowser.h"
#include "shell/MprisPlayer.h"
#include "support/FakeDocument.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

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

class TestHandlerGate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrivalsWhileOpenPending_data();
    void arrivalsWhileOpenPending();
    void ticksInsidePendingOpenAreSkipped();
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
        {"pause"}, {"close", "open b.mp3"}, {}, {"close", "open b.mp3"}, {"seek *", "play"},
        {"pause"}, {"close", "open b.mp3"}, {"seek 500", "play"}, {"pause"}, {}, {"close", "open a.mp3"},
    };
    const QList<QStringList> afterFail = {
        {}, {"open b.mp3"}, {}, {"open b.mp3"}, {}, {"open a.mp3"}, {"open b.mp3"}, {}, {}, {}, {"open a.mp3"},
    };
    const QList<QStringList> boxesAfterFail = {
        {}, {}, {}, {}, {noDevice}, {}, {}, {noDevice}, {}, {}, {},
    };
    for (int i = 0; i < int(std::size(arrivals)); ++i) {
        const auto& [name, arrival] = arrivals[i];
        QTest::addRow("%s, then the Open succeeds", name)
            << arrival << "ok" << QStringList({"open a.mp3", "play"}) + afterOk[i] << QStringList() << 3;
        QTest::addRow("%s, then the Open fails", name)
            << arrival << "fail" << QStringList({"open a.mp3"}) + afterFail[i]
            << QStringList({boomShown}) + boxesAfterFail[i] << (i == 9 ? 4 : 3);
        QTest::addRow("%s, then StopCancTutto", name)
            << arrival << "stop" << QStringList({"open a.mp3", "cancel"}) << QStringList() << 0;
    }
}

void TestHandlerGate::arrivalsWhileOpenPending()
{
    QFETCH(Arrival, arrival);
    QFETCH(QString, outcome);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, boxes);
    QFETCH(int, entries);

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
    if (outcome == QLatin1String("stop")) {
        QCOMPARE(r.sounds.played, QStringList({kLogOffSound}));
        QVERIFY(!r.window->Timer1->isActive());
    }
}

// The progress timer keeps firing while an Open waits: those ticks are dropped, not queued, and
// the first tick after the Open finds the new medium.
void TestHandlerGate::ticksInsidePendingOpenAreSkipped()
{
    ReadingWindow r;
    r.fill({"a.mp3", "b.mp3"});
    r.ui()->btMCILeggi->click();
    QVERIFY(r.window->Timer1->isActive());
    r.engine->holdOpens(true);
    r.finishAndTick();  // the end of a.mp3: the tick moves on and opens b.mp3
    QVERIFY(r.ui()->MediaPlayer1->isOpenPending());
    r.engine->clearCalls();
    QTest::qWait(200);  // some six ticks
    QCOMPARE(r.engine->calls(), QStringList());
    r.engine->completeOpen();
    QTest::qWait(20);
    QCOMPARE(shortCalls(r.engine->calls()), QStringList({"play"}));
    QCOMPARE(r.ui()->NStrLink->text(), QStringLiteral("2"));
    QVERIFY(r.errors.shown.isEmpty());
}

void TestHandlerGate::boxesCloseAndFollowEachOther_data()
{
    QTest::addColumn<QString>("close");
    QTest::newRow("Return") << "return";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("OK clicked") << "click";
}

// The Open fails while an MPRIS seek waits: its box closes with the usual keys and the button,
// then the seek runs and its own, different box follows. The same failure again is not shown
// twice.
void TestHandlerGate::boxesCloseAndFollowEachOther()
{
    QFETCH(QString, close);
    MessageBoxErrorDisplay boxes;
    ReadingWindow r(&boxes);
    r.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
    MprisPlayer mpris(*r.window, QDBusConnection(QStringLiteral("none")));
    r.fill({"a.mp3"});
    r.engine->holdOpens(true);
    r.ui()->btMCILeggi->click();
    mpris.seek(500000);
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
