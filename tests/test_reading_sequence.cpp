#include "support/ReadingWindow.h"
#include "ui_TFPlayListB.h"
#include "support/TestMain.h"

#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace {
const QStringList kThree = {QStringLiteral("corriere/uno.mp3"), QStringLiteral("stampa/due.mp3"),
                            QStringLiteral("stampa/tre.mp3")};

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

class TestReadingSequence : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ReadingWindow> w;

    void clickLeggi() { w->ui()->btMCILeggi->click(); }
    QString n() const { return w->ui()->NStrLink->text(); }
    QString t() const { return w->ui()->TotLink->text(); }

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

    void readsThreeArticlesInOrderAndKeepsTicking()
    {
        w->fill(kThree);
        clickLeggi();
        QVERIFY(ReadingStarted);
        QCOMPARE(t(), QStringLiteral("3"));
        QCOMPARE(n(), QStringLiteral("1"));
        QCOMPARE(PlayIndex, 0);
        QCOMPARE(CurrentFileName, kThree[0]);
        QCOMPARE(w->ui()->MediaPlayer1->FileName(), ReadingWindow::address(kThree[0]));
        QVERIFY(w->readingShown());
        QVERIFY(w->window->Timer1->isActive());
        QCOMPARE(w->ui()->ScrollBar1->maximum(), 3000);
        QCOMPARE(w->engine->display(), nullptr);  // audio only: the display is just remembered
        QCOMPARE(w->ui()->MediaPlayer1->Display(), w->ui()->Panel2);

        // Progress follows the player.
        w->engine->setPosition(1500);
        w->tick();
        QCOMPARE(w->ui()->ScrollBar1->value(), 1500);
        QCOMPARE(w->ui()->Label1->text(), QStringLiteral("50 %"));
        QCOMPARE(n(), QStringLiteral("1"));

        // One short of the end is not the end.
        w->engine->setPosition(2999);
        w->tick();
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[0]));

        w->finishAndTick();
        QCOMPARE(PlayIndex, 1);
        QCOMPARE(n(), QStringLiteral("2"));
        QCOMPARE(w->ui()->MediaPlayer1->FileName(), ReadingWindow::address(kThree[1]));
        QCOMPARE(w->ui()->ScrollBar1->maximum(), 2000);
        QVERIFY(w->readingShown());

        w->finishAndTick();
        QCOMPARE(PlayIndex, 2);
        QCOMPARE(n(), QStringLiteral("3"));
        QCOMPARE(w->ui()->MediaPlayer1->FileName(), ReadingWindow::address(kThree[2]));

        w->engine->clearCalls();
        w->finishAndTick();
        QCOMPARE(PlayIndex, 2);
        QCOMPARE(n(), QStringLiteral("3"));
        QCOMPARE(t(), QStringLiteral("3"));
        QVERIFY(w->idleShown());
        QVERIFY(w->window->Timer1->isActive());
        QCOMPARE(w->ui()->Label1->text(), QStringLiteral("100 %"));
        QCOMPARE(w->engine->calls(), QStringList{QStringLiteral("stop")});

        // Later ticks find the end again and only stop once more.
        w->tick();
        w->tick();
        QCOMPARE(w->engine->calls(), QStringList({"stop", "stop", "stop"}));
        QVERIFY(w->errors.shown.isEmpty());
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

    void leggiAgainRestartsTheCurrentArticleButNotTheLast()
    {
        w->fill(kThree);
        clickLeggi();
        w->engine->setPosition(1200);
        w->engine->clearCalls();
        clickLeggi();
        QCOMPARE(w->engine->calls(),
                 QStringList({"close", "open " + ReadingWindow::address(kThree[0]), "play"}));
        QCOMPARE(w->ui()->MediaPlayer1->Position(), 0);
        QCOMPARE(n(), QStringLiteral("1"));

        // On the last article the button only refreshes the total.
        w->ui()->BitBSucc->click();
        w->ui()->BitBSucc->click();
        QCOMPARE(n(), QStringLiteral("3"));
        w->engine->setPosition(500);
        w->engine->clearCalls();
        w->ui()->TotLink->clear();
        clickLeggi();
        QVERIFY(w->engine->calls().isEmpty());
        QCOMPARE(t(), QStringLiteral("3"));
        QCOMPARE(w->ui()->MediaPlayer1->Position(), 500);

        // After the list has ended, likewise.
        w->finishAndTick();
        w->engine->clearCalls();
        clickLeggi();
        QVERIFY(w->engine->calls().isEmpty());
        QCOMPARE(PlayIndex, 2);
        QVERIFY(w->errors.shown.isEmpty());
    }

    void precAndSuccMoveOneEntry()
    {
        w->fill(kThree);

        // Idle, at the first entry: "Prec" has nowhere to go.
        w->ui()->BitBPrec->click();
        QCOMPARE(PlayIndex, 0);
        QCOMPARE(t(), QStringLiteral("3"));
        QVERIFY(w->engine->calls().isEmpty());

        clickLeggi();
        w->ui()->BitBPrec->click();
        QCOMPARE(PlayIndex, 0);
        QCOMPARE(n(), QStringLiteral("1"));
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[0]));

        w->ui()->BitBSucc->click();
        QCOMPARE(PlayIndex, 1);
        QCOMPARE(n(), QStringLiteral("2"));
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[1]));
        QCOMPARE(w->ui()->ScrollBar1->maximum(), 2000);

        w->ui()->BitBPrec->click();
        QCOMPARE(PlayIndex, 0);
        QCOMPARE(n(), QStringLiteral("1"));
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[0]));

        w->ui()->BitBSucc->click();
        w->ui()->BitBSucc->click();
        QCOMPARE(PlayIndex, 2);
        QCOMPARE(n(), QStringLiteral("3"));
        w->engine->clearCalls();
        w->ui()->BitBSucc->click();  // on the last entry
        QCOMPARE(PlayIndex, 2);
        QCOMPARE(n(), QStringLiteral("3"));
        QVERIFY(w->engine->calls().isEmpty());
        QVERIFY(w->errors.shown.isEmpty());
    }

    // "Suc" works before "Leggi tutto" too: it starts reading at the second entry.
    void succWhileIdleStartsAtTheNextEntry()
    {
        w->fill(kThree);
        w->ui()->BitBSucc->click();
        QCOMPARE(PlayIndex, 1);
        QCOMPARE(n(), QStringLiteral("2"));
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[1]));
        QVERIFY(w->window->Timer1->isActive());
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
