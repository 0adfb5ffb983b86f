#include "shell/ReadingState.h"
#include "shell/Transport.h"
#include "support/ReadingWindow.h"
#include "ui_TFPlayListB.h"
#include "support/TestMain.h"

#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QAbstractButton>
#include <QTimer>
#include <memory>

namespace {
const QStringList kThree = {QStringLiteral("corriere/uno.mp3"), QStringLiteral("stampa/due.mp3"),
                            QStringLiteral("stampa/tre.mp3")};

// Where a control or a tick finds the reading: three entries picked and nothing read yet, the
// first, second or third article playing (500 ms in), or the list read to its end.
enum class Start { Idle, First, Second, Third, Ended };

// The engine's calls with the addresses shortened to the file ("open uno.mp3").
QStringList shortCalls(QStringList calls)
{
    for (QString& c : calls) {
        c.replace(ReadingWindow::address(QStringLiteral("corriere/")), QString());
        c.replace(ReadingWindow::address(QStringLiteral("stampa/")), QString());
    }
    return calls;
}

// What starting an article asks of the engine, and a move to another (or a restart of the same)
// while one is open.
QStringList opens(const QString& file)
{
    return {QStringLiteral("open ") + file, QStringLiteral("play")};
}
QStringList reopens(const QString& file)
{
    return QStringList{QStringLiteral("close")} + opens(file);
}

// Shows errors the way a modal message box does: the event loop keeps running while it is up.
// It remembers how deep such boxes were stacked.
class ModalErrorDisplay : public IErrorDisplay {
public:
    void showError(const QString& text) override
    {
        shown << text;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
        --depth;
    }
    QStringList shown;
    int depth = 0;
    int maxDepth = 0;
};
}  // namespace

Q_DECLARE_METATYPE(Start)

class TestReadingSequence : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ReadingWindow> w;

    void clickLeggi() { w->ui()->btMCILeggi->click(); }
    QString n() const { return w->ui()->NStrLink->text(); }
    QString t() const { return w->ui()->TotLink->text(); }

    // Brings the window to `start` through the controls, then forgets the engine's calls so far.
    void bringTo(Start start)
    {
        w->fill(kThree);
        if (start != Start::Idle) {
            clickLeggi();
            const int moves = start == Start::Second ? 1 : start == Start::First ? 0 : 2;
            for (int i = 0; i < moves; ++i)
                w->ui()->BitBSucc->click();
            w->engine->setPosition(500);
        }
        if (start == Start::Ended)
            w->finishAndTick();
        w->engine->clearCalls();
    }

    // What every row of the tables below checks: the entry and counters, the engine's calls, the
    // article the engine holds (none: -1) and which picture the window shows.
    void checkOutcome(int entry, const QString& counter, const QStringList& calls, int playing, bool reading)
    {
        QCOMPARE(PlayIndex, entry);
        QCOMPARE(n(), counter);
        QCOMPARE(t(), QStringLiteral("3"));
        QCOMPARE(shortCalls(w->engine->calls()), calls);
        QCOMPARE(w->engine->currentAddress(), playing < 0 ? QString() : ReadingWindow::address(kThree[playing]));
        if (playing >= 0) {
            QCOMPARE(CurrentFileName, kThree[playing]);
            QCOMPARE(w->ui()->MediaPlayer1->FileName(), ReadingWindow::address(kThree[playing]));
            QCOMPARE(w->ui()->ScrollBar1->maximum(), 3000 - 1000 * playing);
        }
        QCOMPARE(w->readingShown(), reading);
        QCOMPARE(w->idleShown(), !reading);
        QVERIFY(w->errors.shown.isEmpty());
    }

private Q_SLOTS:
    void init()
    {
        resetSharedState();
        w = std::make_unique<ReadingWindow>();
        w->engine->setLength(ReadingWindow::address(kThree[0]), 3000);
        w->engine->setLength(ReadingWindow::address(kThree[1]), 2000);
        w->engine->setLength(ReadingWindow::address(kThree[2]), 1000);
    }

    void cleanup() { w.reset(); }

    // "Leggi tutto", "Prec" and "Suc" from each point of a reading. Each refreshes the total
    // first (it is cleared before the click). "Leggi tutto" restarts the article playing, but not
    // the last one; "Prec" and "Suc" move one entry and stop at the ends of the list.
    void controlFromState_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("entry");      // PlayIndex afterwards
        QTest::addColumn<QString>("counter");  // NStrLink afterwards
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("playing");    // the entry the engine holds afterwards, -1: none
        QTest::addColumn<qint64>("position");

        const QStringList none;
        QTest::newRow("idle, Prec") << Start::Idle << "Prec" << 0 << "0" << none << -1 << qint64(-1);
        QTest::newRow("idle, Suc") << Start::Idle << "Suc" << 1 << "2" << opens("due.mp3") << 1 << qint64(0);
        QTest::newRow("idle, Leggi") << Start::Idle << "Leggi" << 0 << "1" << opens("uno.mp3") << 0 << qint64(0);
        QTest::newRow("first, Prec") << Start::First << "Prec" << 0 << "1" << none << 0 << qint64(500);
        QTest::newRow("first, Suc") << Start::First << "Suc" << 1 << "2" << reopens("due.mp3") << 1 << qint64(0);
        QTest::newRow("first, Leggi") << Start::First << "Leggi" << 0 << "1" << reopens("uno.mp3") << 0 << qint64(0);
        QTest::newRow("second, Prec") << Start::Second << "Prec" << 0 << "1" << reopens("uno.mp3") << 0 << qint64(0);
        QTest::newRow("second, Suc") << Start::Second << "Suc" << 2 << "3" << reopens("tre.mp3") << 2 << qint64(0);
        QTest::newRow("second, Leggi") << Start::Second << "Leggi" << 1 << "2" << reopens("due.mp3") << 1 << qint64(0);
        QTest::newRow("third, Prec") << Start::Third << "Prec" << 1 << "2" << reopens("due.mp3") << 1 << qint64(0);
        QTest::newRow("third, Suc") << Start::Third << "Suc" << 2 << "3" << none << 2 << qint64(500);
        QTest::newRow("third, Leggi") << Start::Third << "Leggi" << 2 << "3" << none << 2 << qint64(500);
        QTest::newRow("ended, Prec") << Start::Ended << "Prec" << 1 << "2" << reopens("due.mp3") << 1 << qint64(0);
        QTest::newRow("ended, Suc") << Start::Ended << "Suc" << 2 << "3" << none << 2 << qint64(1000);
        QTest::newRow("ended, Leggi") << Start::Ended << "Leggi" << 2 << "3" << none << 2 << qint64(1000);
    }

    void controlFromState()
    {
        QFETCH(Start, start);
        QFETCH(QString, control);
        QFETCH(int, entry);
        QFETCH(QString, counter);
        QFETCH(QStringList, calls);
        QFETCH(int, playing);
        QFETCH(qint64, position);
        bringTo(start);
        const bool wasReading = w->readingShown();

        w->ui()->TotLink->clear();
        QPushButton* button = control == QLatin1String("Prec") ? w->ui()->BitBPrec
                              : control == QLatin1String("Suc") ? w->ui()->BitBSucc
                                                                : w->ui()->btMCILeggi;
        button->click();

        checkOutcome(entry, counter, calls, playing, calls.isEmpty() ? wasReading : true);
        QCOMPARE(w->ui()->MediaPlayer1->Position(), position);
        QCOMPARE(ReadingStarted, start != Start::Idle || control != QLatin1String("Prec"));
        if (!calls.isEmpty())
            QVERIFY(w->window->Timer1->isActive());
    }

    // One tick from each point of a reading: progress follows the player; at the end of an
    // article the next one follows, and after the last the timer goes on ticking, finds the end
    // again and only stops once more.
    void tickFromState_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<qint64>("position");  // where the engine is when the tick comes
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("playing");
        QTest::addColumn<QString>("label");

        const QStringList none;
        const QStringList stop{QStringLiteral("stop")};
        QTest::newRow("first, halfway") << Start::First << qint64(1500) << 0 << "1" << none << 0 << "50 %";
        QTest::newRow("first, at its end") << Start::First << qint64(3000) << 1 << "2" << (stop + reopens("due.mp3")) << 1 << "100 %";
        QTest::newRow("second, at its end") << Start::Second << qint64(2000) << 2 << "3" << (stop + reopens("tre.mp3")) << 2 << "100 %";
        QTest::newRow("third, at its end") << Start::Third << qint64(1000) << 2 << "3" << stop << 2 << "100 %";
        QTest::newRow("ended, a later tick") << Start::Ended << qint64(1000) << 2 << "3" << stop << 2 << "100 %";
    }

    void tickFromState()
    {
        QFETCH(Start, start);
        QFETCH(qint64, position);
        QFETCH(int, entry);
        QFETCH(QString, counter);
        QFETCH(QStringList, calls);
        QFETCH(int, playing);
        QFETCH(QString, label);
        bringTo(start);

        w->engine->setPosition(position);
        w->ui()->TotLink->setText(QStringLiteral("3"));
        w->tick();

        const bool moved = calls.size() > 1;
        const bool reading = moved || calls.isEmpty();
        checkOutcome(entry, counter, calls, playing, reading);
        QCOMPARE(w->ui()->Label1->text(), label);
        if (!moved)
            QCOMPARE(w->ui()->ScrollBar1->value(), position);
        QVERIFY(w->window->Timer1->isActive());
    }

    // Once a tick has found the reading over, the timer stays on (picking stays off) but rests;
    // whatever the user does next brings the 30 ms ticks back before it runs.
    void ticksRestAfterTheReading_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("timerOn");
        QTest::newRow("Prec") << "BitBPrec" << true;
        QTest::newRow("Suc, nothing after the last") << "BitBSucc" << true;
        QTest::newRow("Leggi tutto, nothing left") << "btMCILeggi" << true;
        QTest::newRow("StopCancTutto") << "btMCIStop" << false;
    }

    void ticksRestAfterTheReading()
    {
        QFETCH(QString, button);
        QFETCH(bool, timerOn);
        QTimer* timer = w->window->Timer1;
        bringTo(Start::Third);
        w->tick();
        QCOMPARE(timer->interval(), 30);  // the last article under way: no rest
        w->finishAndTick();
        QVERIFY(timer->isActive());
        QVERIFY(timer->interval() > 30);
        QCOMPARE(w->ui()->Label1->text(), QStringLiteral("100 %"));

        w->window->findChild<QAbstractButton*>(button)->click();
        QCOMPARE(timer->interval(), 30);
        QCOMPARE(timer->isActive(), timerOn);
        if (!timerOn) {  // a new reading ticks at 30 ms
            w->fill(kThree);
            clickLeggi();
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), 30);
        }
        QVERIFY(w->errors.shown.isEmpty());
    }

    // A tick as the timer runs it asks the engine for the position once, though its steps read
    // it twice (for the bar and for the end test); an article started from the tick asks once
    // more, to rewind a medium found at its end. What the tick shows and does is the same as
    // in the table above.
    void tickAsksTheEngineOnce_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("entry");

        QTest::newRow("first, halfway") << Start::First << qint64(1500) << 1 << "50 %" << 0;
        QTest::newRow("first, at its end") << Start::First << qint64(3000) << 2 << "100 %" << 1;
        QTest::newRow("third, at its end") << Start::Third << qint64(1000) << 1 << "100 %" << 2;
        QTest::newRow("ended, a later tick") << Start::Ended << qint64(1000) << 1 << "100 %" << 2;
    }

    void tickAsksTheEngineOnce()
    {
        QFETCH(Start, start);
        QFETCH(qint64, position);
        QFETCH(int, reads);
        QFETCH(QString, label);
        QFETCH(int, entry);
        bringTo(start);
        QVERIFY(w->window->Timer1->isActive());

        w->engine->setPosition(position);
        w->engine->clearPositionReads();
        // The player's end notice runs the timer's own tick at once.
        Q_EMIT w->ui()->MediaPlayer1->Notify();

        QCOMPARE(w->engine->positionReads(), reads);
        QCOMPARE(w->ui()->Label1->text(), label);
        QCOMPARE(PlayIndex, entry);
        QVERIFY(w->errors.shown.isEmpty());
        // After the tick the player answers afresh.
        w->engine->setPosition(200);
        QCOMPARE(w->ui()->MediaPlayer1->Position(), qint64(200));
    }

    // Audio only: the display is just remembered.
    void firstArticleKeepsTheDisplay()
    {
        bringTo(Start::First);
        QCOMPARE(w->engine->display(), nullptr);
        QCOMPARE(w->ui()->MediaPlayer1->Display(), w->ui()->Panel2);
    }

    void emptyPlaylistOnlyCountsZero()
    {
        clickLeggi();
        QVERIFY(ReadingStarted);
        QCOMPARE(t(), QStringLiteral("0"));
        QCOMPARE(n(), QStringLiteral("0"));
        QVERIFY(!w->window->Timer1->isActive());
        QVERIFY(w->idleShown());
        QVERIFY(w->engine->calls().isEmpty());
        QVERIFY(w->errors.shown.isEmpty());
    }

    // A counter that does not read as a number, while the reading is idle: what the player would
    // open ahead, and whether "Leggi tutto" can play, are asked of the button's own test without
    // an error; the button itself stops at that counter with its error.
    void counterNotANumberAskedAhead()
    {
        w->fill({kThree[0]});
        w->ui()->NStrLink->setText(QStringLiteral("x"));
        w->fill({kThree[1]});  // the playlist changed: what comes first is asked again
        QVERIFY(!w->window->transport().state().can(ReadingState::Command::Play));
        QVERIFY(w->errors.shown.isEmpty());
        QVERIFY(w->engine->calls().isEmpty());
        clickLeggi();
        QCOMPARE(w->errors.shown, QStringList{QStringLiteral("'x' is not a valid integer value.")});
        QVERIFY(w->engine->calls().isEmpty());
    }

    // The real timer keeps running after an article fails to open from a tick: the error is
    // shown once, not on every tick.
    void failingOpenFromATickIsShownOnce()
    {
        w->fill(kThree);
        w->engine->failOpen(ReadingWindow::address(kThree[1]), QStringLiteral("File not found"));
        clickLeggi();
        w->engine->finishCurrent();
        QTRY_COMPARE_WITH_TIMEOUT(w->errors.shown.size(), 1, 2000);
        QCOMPARE(w->errors.shown.first(), QStringLiteral("File not found."));
        QTest::qWait(400);  // about a dozen more ticks
        QCOMPARE(w->errors.shown.size(), 1);
        QVERIFY(w->window->Timer1->isActive());
        QVERIFY(!w->ui()->MediaPlayer1->isOpen());
        QCOMPARE(n(), QStringLiteral("2"));
        QCOMPARE(PlayIndex, 1);
        QVERIFY(w->readingShown());
        QCOMPARE(w->ui()->ScrollBar1->value(), 0);
        QCOMPARE(w->ui()->Label1->text(), QStringLiteral("00 %"));

        // "Suc" goes on past the broken article.
        w->ui()->BitBSucc->click();
        QCOMPARE(n(), QStringLiteral("3"));
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[2]));
    }

    void negativeLengthLeavesTheTimerOff()
    {
        w->fill(kThree);
        w->engine->setLength(ReadingWindow::address(kThree[0]), -1);
        clickLeggi();
        QCOMPARE(w->errors.shown, QStringList{QStringLiteral("Scrollbar property out of range.")});
        QVERIFY(!w->window->Timer1->isActive());
        QCOMPARE(n(), QStringLiteral("1"));
    }

    // A medium of length 0 ends at once: the label shows "00 %" and the next article follows.
    void zeroLengthArticleMovesOn()
    {
        w->fill(kThree);
        w->engine->setLength(ReadingWindow::address(kThree[0]), 0);
        clickLeggi();
        QCOMPARE(w->ui()->ScrollBar1->maximum(), 0);
        w->tick();
        QCOMPARE(w->ui()->Label1->text(), QStringLiteral("00 %"));
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[1]));
        QCOMPARE(n(), QStringLiteral("2"));
        QVERIFY(w->errors.shown.isEmpty());
    }

    // While an error box is up, its event loop keeps the timer going; ticks that fail must not
    // run underneath it and open more boxes.
    void ticksDoNotStackErrorBoxes()
    {
        ModalErrorDisplay modal;
        w = std::make_unique<ReadingWindow>(&modal);
        w->fill(kThree);
        w->ui()->btMCILeggi->click();
        w->engine->finishCurrent();
        // A counter that no longer reads as a number fails every end test.
        w->ui()->NStrLink->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!modal.shown.isEmpty(), 2000);
        QTest::qWait(200);
        QCOMPARE(modal.maxDepth, 1);
        QCOMPARE(modal.shown.first(), QStringLiteral("'' is not a valid integer value."));
        w->window->Timer1->stop();
    }

    // The article has ended only when the position is exactly the bar's maximum: one unit short
    // is still playing, and a position past it (an engine that overshoots) is not the end either.
    void endTestAtItsEdges_data()
    {
        QTest::addColumn<qint64>("fromLength");  // the position the engine reports, minus the length
        QTest::addColumn<bool>("ends");
        QTest::newRow("at the length") << qint64(0) << true;
        QTest::newRow("one before it") << qint64(-1) << false;
        QTest::newRow("one past it") << qint64(1) << false;
        QTest::newRow("far past it") << qint64(2000) << false;
    }

    void endTestAtItsEdges()
    {
        QFETCH(qint64, fromLength);
        QFETCH(bool, ends);
        w->fill(kThree);
        clickLeggi();
        QCOMPARE(w->ui()->ScrollBar1->maximum(), 3000);
        w->engine->clearCalls();

        w->engine->setPositionUnclamped(3000 + fromLength);
        w->tick();
        if (!ends)  // the bar holds a position past its end at its end
            QCOMPARE(w->ui()->ScrollBar1->value(), std::min<qint64>(3000, 3000 + fromLength));
        const int entry = ends ? 1 : 0;
        QCOMPARE(PlayIndex, entry);
        QCOMPARE(n(), QString::number(entry + 1));
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[entry]));
        QCOMPARE(w->ui()->ScrollBar1->maximum(), ends ? 2000 : 3000);
        // Not the end: the article goes on untouched.
        QCOMPARE(w->engine->calls().value(0), ends ? QStringLiteral("stop") : QString());
        QVERIFY(w->readingShown());
        QVERIFY(w->errors.shown.isEmpty());
    }
};

TELLORA_TEST_MAIN(TestReadingSequence)
#include "test_reading_sequence.moc"
