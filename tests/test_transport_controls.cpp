/*
 * Drives the reading window by its buttons, list, keys and scroll bar, and checks what reaches the
 * player. init() gives each run a new window whose engine writes down its calls in order. A test
 * sets up a state, often empties that log with clearCalls(), acts on a control, then compares the
 * log, the indicators and the texts of the error boxes. The playback moves only as a test tells it
 * to, by setPosition(), tick() and finishAndTick(). The percentage rows at the end call the text
 * function directly and need no playback.
 */
#include "common/ReadingText.h"
#include "reading/TOpenDialog.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QImage>
#include <QWheelEvent>
#include <QTimer>
#include <memory>

namespace {
// Entries as the list holds them; ReadingWindow::address() gives the address the engine is asked
// to open for one. Three are enough for a first, a middle and a last article.
const QStringList kThree = {QStringLiteral("corriere/uno.mp3"), QStringLiteral("stampa/due.mp3"),
                            QStringLiteral("stampa/tre.mp3")};
}

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each row of a _data() table. The helpers stay in the plain private section so that they are not
// run as tests.
class TestTransportControls : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can reset the shared state before the window is built, and
    // cleanup() can destroy it at a known moment.
    std::unique_ptr<ReadingWindow> w;

    // Clicks the middle of a row as a user would. visualItemRect() answers in the viewport's
    // coordinates, so the click goes to the viewport and not to the list itself. The window must
    // be shown first, and the row must exist.
    void clickListRow(int row)
    {
        QListWidget* list = w->ui()->ListBox1;
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Where the thumb is drawn: along the bar's middle row, the first span of pixels that differ
    // from the empty trough (sampled near the right end, past a thumb in the first half), between
    // the arrow buttons, which are as long as the bar is high. The bar alone: the progress label
    // on it is a child widget.
    static QPoint drawnThumbCentre(QScrollBar* bar)
    {
        QImage image(bar->size(), QImage::Format_ARGB32);
        // Naming only DrawWindowBackground leaves out DrawChildren, which render() would otherwise
        // include; the label's pixels would then be taken for the thumb.
        bar->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const int y = image.height() / 2;
        const int arrow = image.height();
        // For a bar 300 wide and 20 high this samples x = 276, four pixels short of the right
        // arrow button.
        const QRgb trough = image.pixel(image.width() - arrow - 4, y);
        // Starts two pixels past the left arrow, so that the button's edge is not taken for the
        // thumb.
        int x = arrow + 2;
        while (x < image.width() - arrow && image.pixel(x, y) == trough)
            ++x;
        const int first = x;
        while (x < image.width() - arrow && image.pixel(x, y) != trough)
            ++x;
        // x has stopped one past the thumb's last pixel, hence the - 1: a thumb from 50 to 79
        // leaves first = 50 and x = 80, and gives 64.
        return QPoint((first + x - 1) / 2, y);
    }

    // The addresses opened so far, in order and with repeats kept, so that playing the same entry
    // twice counts as two. "open " is five characters long, which mid(5) cuts off.
    QStringList opens() const
    {
        QStringList out;
        for (const QString& c : w->engine->calls())
            if (c.startsWith(QLatin1String("open ")))
                out << c.mid(5);
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Comes before the window is made, since state such as PlayIndex and ReadingStarted does
        // not belong to a window and outlives it. The "nothing open" row of the Stop test relies
        // on ReadingStarted being false here.
        resetSharedState();
        w = std::make_unique<ReadingWindow>();
        // With 3000 ms, the position of 1000 used by the scroll test leaves the thumb in the first
        // half of the bar, as drawnThumbCentre() needs.
        w->engine->setDefaultLength(3000);
    }

    void cleanup()
    {
        w.reset();
        // The default locale is process-wide, and percentage() changes it; left at it_IT it would
        // put decimal commas into later tests.
        QLocale::setDefault(QLocale::c());
    }

    void pauseTogglesPlayerAndIndicators()
    {
        w->fill(kThree);
        w->ui()->btMCILeggi->click();
        w->engine->clearCalls();

        w->ui()->PausaLeggi->click();
        QCOMPARE(w->engine->mode(), IMediaEngine::Mode::Paused);
        QVERIFY(w->idleShown());

        w->ui()->PausaLeggi->click();
        QCOMPARE(w->engine->mode(), IMediaEngine::Mode::Playing);
        QVERIFY(w->readingShown());
        QCOMPARE(w->engine->calls(), QStringList({"pause", "resume"}));

        // After the last article has ended the player stays stopped, but the books still swap
        // until the next tick puts the idle one back.
        w->ui()->BitBSucc->click();
        // This second press reaches the third and last entry, so the end that follows finds no
        // next article to open.
        w->ui()->BitBSucc->click();
        w->finishAndTick();
        QVERIFY(w->idleShown());
        w->engine->clearCalls();
        w->ui()->PausaLeggi->click();
        QVERIFY(w->readingShown());
        QVERIFY(w->engine->calls().isEmpty());
        w->tick();
        QVERIFY(w->idleShown());
        QVERIFY(w->errors.shown.isEmpty());
    }

    // In both cases the timer is off and the press is ignored without a box. With the timer on and
    // nothing open, the next test expects an error instead.
    void pauseDoesNothingUnlessReading()
    {
        w->fill(kThree);
        w->ui()->PausaLeggi->click();  // never started
        QVERIFY(w->idleShown());
        QVERIFY(w->engine->calls().isEmpty());

        w->ui()->btMCILeggi->click();
        w->ui()->btMCIStop->click();
        w->engine->clearCalls();
        w->ui()->PausaLeggi->click();  // started once, then stopped
        QVERIFY(w->idleShown());
        QVERIFY(w->engine->calls().isEmpty());
        QVERIFY(w->errors.shown.isEmpty());
    }

    void pauseWithTheTimerOnButNothingOpenShowsTheError()
    {
        w->fill(kThree);
        // Must be set before the tick below, which is what opens the second article.
        w->engine->failOpen(ReadingWindow::address(kThree[1]), QStringLiteral("File not found"));
        w->ui()->btMCILeggi->click();
        w->finishAndTick();  // the second article fails to open; the timer stays on
        // Drops what the failed open has shown, so that the comparison sees only the box raised by
        // the pause button.
        w->errors.shown.clear();
        w->ui()->PausaLeggi->click();
        QCOMPARE(w->errors.shown, QStringList{QStringLiteral("No MCI device open.")});
    }

    // An article lost while it plays (it had to be opened again where it stood, and that failed)
    // is said once, in a box, as a failed Open is; "Suc" goes on to the next one.
    void aLostArticleIsShownAndSucGoesOn()
    {
        w->fill(kThree);
        w->ui()->btMCILeggi->click();
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[0]));
        const QString why = QStringLiteral("Cannot open %1: the recording could not be opened again")
                                .arg(ReadingWindow::address(kThree[0]));
        w->engine->loseMedium(why);
        QCOMPARE(w->errors.shown.size(), 1);
        // Compares the beginning only, because the box may add to the engine's text, as the full
        // stop added to "File not found" in listClickWithAFailingOpenShowsIt() shows.
        QVERIFY2(w->errors.shown.first().startsWith(why), qPrintable(w->errors.shown.first()));
        w->tick();
        QCOMPARE(w->errors.shown.size(), 1);  // the ticks that follow say nothing more
        w->ui()->BitBSucc->click();
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[1]));
        QCOMPARE(w->engine->mode(), IMediaEngine::Mode::Playing);
        // The number shown counts from 1 while PlayIndex counts from 0: the second article has
        // PlayIndex 1 and shows "2".
        QCOMPARE(w->ui()->NStrLink->text(), QStringLiteral("2"));
    }

    // A seek that has to open the article again where it stood, and cannot at once: the scroll
    // handler's seek raises that loss, and its Play does not come to say "No MCI device open" on
    // top of it. One failure, one box; "Suc" goes on.
    void aSeekThatLosesTheArticleShowsOneBox()
    {
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        w->fill(kThree);
        w->ui()->btMCILeggi->click();
        w->engine->setPosition(500);
        w->tick();
        const QString why = QStringLiteral("Cannot open %1: the recording could not be opened again")
                                .arg(ReadingWindow::address(kThree[0]));
        // Only arms the failure; it happens inside the key press below, when the bar's step seeks.
        w->engine->loseOnNextSeek(why);
        QTest::keyClick(w->ui()->ScrollBar1, Qt::Key_Right);
        QCOMPARE(w->errors.shown.size(), 1);
        QVERIFY2(w->errors.shown.first().startsWith(why), qPrintable(w->errors.shown.first()));
        w->tick();
        QCOMPARE(w->errors.shown.size(), 1);
        w->ui()->BitBSucc->click();
        QCOMPARE(w->engine->currentAddress(), ReadingWindow::address(kThree[1]));
        QCOMPARE(w->engine->mode(), IMediaEngine::Mode::Playing);
        QCOMPARE(w->errors.shown.size(), 1);
    }

    void stopClearsEverythingButReadingStarted_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("while reading") << true;
        QTest::newRow("nothing open") << false;
    }

    void stopClearsEverythingButReadingStarted()
    {
        QFETCH(bool, reading);
        w->fill(kThree);
        // Set by hand so that Stop has a name to empty in both rows, even when nothing was read.
        ArticleName = QStringLiteral("stampa/tre.mp3");
        if (reading) {
            w->ui()->btMCILeggi->click();
            // Moves PlayIndex off 0, otherwise the check for 0 after Stop would pass without any
            // reset.
            w->ui()->BitBSucc->click();
            QCOMPARE(PlayIndex, 1);
        }
        w->ui()->btMCIStop->click();

        QCOMPARE(w->ui()->ListBox1->count(), 0);
        QCOMPARE(w->ui()->NStrLink->text(), QStringLiteral("0"));
        QCOMPARE(w->ui()->TotLink->text(), QString());
        QCOMPARE(PlayIndex, 0);
        QVERIFY(ArticleName.isEmpty());
        // Stop leaves this flag as it was: true once a reading has begun, false if none ever did.
        QCOMPARE(ReadingStarted, reading);
        QVERIFY(!w->window->Timer1->isActive());
        QVERIFY(w->idleShown());
        QVERIFY(!w->ui()->MediaPlayer1->isOpen());
        // The log-off sound is played once in both rows, also when there was nothing to stop.
        QCOMPARE(w->sounds.played, QStringList{kLogOffSound});
        QVERIFY(w->errors.shown.isEmpty());
    }

    void listClickWhileIdlePlaysWithoutProgress()
    {
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        w->fill(kThree);
        clickListRow(1);
        QCOMPARE(opens(), QStringList{ReadingWindow::address(kThree[1])});
        QCOMPARE(w->engine->mode(), IMediaEngine::Mode::Playing);
        QCOMPARE(CurrentFileName, kThree[1]);
        // A click on the list opens and plays but does not start the progress display: the
        // counters stay as they were and the bar keeps its maximum of 100 instead of taking the
        // article's length.
        QVERIFY(!w->window->Timer1->isActive());
        QCOMPARE(PlayIndex, 0);
        QCOMPARE(w->ui()->NStrLink->text(), QStringLiteral("0"));
        QCOMPARE(w->ui()->TotLink->text(), QString());
        QCOMPARE(w->ui()->ScrollBar1->maximum(), 100);
        QVERIFY(w->idleShown());

        // A second click on the entry already selected plays it again from the start.
        w->engine->setPosition(1000);
        // The current row does not change here, so a handler that listened only for a change of
        // row would miss this click.
        clickListRow(1);
        QCOMPARE(opens().size(), 2);
        QCOMPARE(w->ui()->MediaPlayer1->Position(), 0);
        QVERIFY(w->errors.shown.isEmpty());
    }

    void arrowKeysPlayEachSelectedEntry()
    {
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        QListWidget* list = w->ui()->ListBox1;
        w->fill(kThree);
        list->setCurrentRow(0);  // a change made in code plays nothing
        QVERIFY(w->engine->calls().isEmpty());
        list->setFocus();

        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);  // already on the last row: nothing moves
        QTest::keyClick(list, Qt::Key_Up);
        // Four keys but three opens: rows 1 and 2 going down, nothing for the third Down, then row
        // 1 again.
        QCOMPARE(opens(), QStringList({ReadingWindow::address(kThree[1]),
                                       ReadingWindow::address(kThree[2]),
                                       ReadingWindow::address(kThree[1])}));

        // Emptying and refilling the list in code plays nothing either.
        w->engine->clearCalls();
        list->clear();
        w->fill(kThree);
        QVERIFY(w->engine->calls().isEmpty());
        QVERIFY(w->errors.shown.isEmpty());
    }

    void listClickOnAnEmptyListDoesNothing()
    {
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        QTest::mouseClick(w->ui()->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(w->engine->calls().isEmpty());
        QVERIFY(w->errors.shown.isEmpty());
    }

    void listClickWithAFailingOpenShowsIt()
    {
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        w->fill(kThree);
        w->engine->failOpen(ReadingWindow::address(kThree[0]), QStringLiteral("File not found"));
        clickListRow(0);
        QCOMPARE(w->errors.shown, QStringList{QStringLiteral("File not found.")});
    }

    void scrollWithNothingOpenShowsTheError()
    {
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        TScrollBar* bar = w->ui()->ScrollBar1;
        // Forty pixels from the right end lies short of the arrow button and, with the bar at its
        // start, past the thumb, so the press asks for a page step.
        const QPoint trough(bar->width() - 40, bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, trough);
        QCOMPARE(w->errors.shown, QStringList{QStringLiteral("No MCI device open.")});

        // Holding the button down makes the bar repeat its step; a failed step ends the gesture
        // instead of failing again every few milliseconds.
        QTest::mousePress(bar, Qt::LeftButton, {}, trough);
        QTest::qWait(900);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, trough);
        // One box from the click and one from the whole time the button was held, 1 + 1 = 2; a
        // gesture that went on repeating would have added more.
        QCOMPARE(w->errors.shown.size(), 2);
    }

    // Every step seeks to where the bar was before it, and every gesture ends with exactly one
    // seek to where the bar was left, whatever kind of step it was.
    void scrollGestureEndsWithOneSeekToTheFinalPlace_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("arrow click") << "arrow";
        QTest::newRow("trough click") << "trough";
        QTest::newRow("thumb drag") << "drag";
        QTest::newRow("arrow key") << "key-right";
        QTest::newRow("page key") << "key-pagedown";
        QTest::newRow("home key") << "key-home";
        QTest::newRow("wheel") << "wheel";
    }

    void scrollGestureEndsWithOneSeekToTheFinalPlace()
    {
        QFETCH(QString, gesture);
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        w->fill(kThree);
        w->ui()->btMCILeggi->click();
        // The tick() below still moves the bar to 1000, but no tick of the timer can move it
        // during the gesture.
        w->window->Timer1->stop();  // the bar moves only by the gesture here
        w->engine->setPosition(1000);
        w->tick();
        QCOMPARE(w->ui()->ScrollBar1->value(), 1000);
        w->engine->clearCalls();

        TScrollBar* bar = w->ui()->ScrollBar1;
        const int y = bar->height() / 2;
        if (gesture == QLatin1String("arrow")) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, y));
        } else if (gesture == QLatin1String("trough")) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 60, y));
        } else if (gesture == QLatin1String("drag")) {
            const QPoint thumb = drawnThumbCentre(bar);
            QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
            // Without this check, a press that missed the thumb would become a trough click and
            // the row would test the wrong gesture.
            QVERIFY2(bar->isSliderDown(), "the press caught the thumb");
            QTest::mouseMove(bar, thumb + QPoint(40, 0));
            QTest::mouseMove(bar, thumb + QPoint(120, 0));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(120, 0));
        } else if (gesture == QLatin1String("key-right")) {
            QTest::keyClick(bar, Qt::Key_Right);
        } else if (gesture == QLatin1String("key-pagedown")) {
            QTest::keyClick(bar, Qt::Key_PageDown);
        } else if (gesture == QLatin1String("key-home")) {
            QTest::keyClick(bar, Qt::Key_Home);
        } else if (gesture == QLatin1String("wheel")) {
            const QPoint at(bar->width() / 2, y);
            // An angle of -120 is one notch of an ordinary wheel. The event is sent straight to
            // the bar, so the real pointer's place does not matter.
            QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(bar, &wheel);
        }

        const qint64 final = bar->value();
        QVERIFY2(final != 1000, "the gesture moved the bar");
        const QStringList calls = w->engine->calls();
        // The shortest gesture is one step and its end, each a seek followed by a play: 2 + 2 = 4
        // calls. A drag makes more.
        QVERIFY2(calls.size() >= 4, qPrintable(calls.join(QLatin1String(", "))));
        QCOMPARE(calls.first(), QStringLiteral("seek 1000"));  // the first step: where the bar was
        QCOMPARE(calls.mid(calls.size() - 2), QStringList({QStringLiteral("seek %1").arg(final), "play"}));
        // Holds because a step names the place the bar is leaving: one key press from 1000 to some
        // F gives seek 1000, play, seek F, play, with F named only by the end.
        QCOMPARE(calls.count(QStringLiteral("seek %1").arg(final)), 1);
        QCOMPARE(w->ui()->MediaPlayer1->Position(), final);
        QVERIFY(w->errors.shown.isEmpty());
    }

    void hiddenOpenCommandOpensAndPlaysAFile()
    {
        w->window->OpenDialog1->InitialDir = QStringLiteral("/tmp");
        QStringList askedIn;
        // Stands in for the dialog: the first answer is empty, which means cancelled, and the
        // second is a file.
        w->window->OpenDialog1->chooser = [&](const QString& dir) {
            askedIn << dir;
            return askedIn.size() == 1 ? QString() : QStringLiteral("/tmp/notizia.mp3");
        };

        w->ui()->BitBtn1->click();  // cancelled
        QCOMPARE(w->window->OpenDialog1->InitialDir, QStringLiteral("/tmp"));
        QVERIFY(w->engine->calls().isEmpty());

        w->engine->setLength(QStringLiteral("/tmp/notizia.mp3"), 4200);
        w->ui()->BitBtn1->click();
        // Both questions started in /tmp, so the cancelled one changed nothing, and the directory
        // moves to the program's own only after a file has been chosen.
        QCOMPARE(askedIn, QStringList({"/tmp", "/tmp"}));
        QCOMPARE(w->window->OpenDialog1->InitialDir, QCoreApplication::applicationDirPath());
        // A chosen path reaches the engine as it is, without the change that list entries go
        // through.
        QCOMPARE(w->engine->calls(), QStringList({"open /tmp/notizia.mp3", "play"}));
        QCOMPARE(w->ui()->ScrollBar1->maximum(), 4200);
        QVERIFY(w->window->Timer1->isActive());
        QVERIFY(w->errors.shown.isEmpty());
    }

    void percentage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start") << "C" << qint64(0) << qint64(3000) << "00 %";
        // 1 / 2000 is 0.05 %, and the whole part is padded to two digits: "00.05 %".
        QTest::newRow("one two-thousandth") << "C" << qint64(1) << qint64(2000) << "00.05 %";
        QTest::newRow("half") << "C" << qint64(1500) << qint64(3000) << "50 %";
        QTest::newRow("five and a half") << "C" << qint64(55) << qint64(1000) << "05.5 %";
        QTest::newRow("rounded to two decimals") << "C" << qint64(1) << qint64(3) << "33.33 %";
        QTest::newRow("two thirds rounds up") << "C" << qint64(2) << qint64(3) << "66.67 %";
        QTest::newRow("full") << "C" << qint64(3000) << qint64(3000) << "100 %";
        // A length of zero must give 0 % and not a division by zero.
        QTest::newRow("no length") << "C" << qint64(0) << qint64(0) << "00 %";
        QTest::newRow("a tenth and a hundredth") << "C" << qint64(101) << qint64(1000) << "10.1 %";
        // 99.999 % rounds to 100.00, and zeros at the end of the decimals are dropped, as in "10.1
        // %" above.
        QTest::newRow("rounds up to the next whole") << "C" << qint64(99999) << qint64(100000) << "100 %";
        // The padding counts digits only and the sign goes before it. Neither this row nor the
        // next is held within 0 to 100.
        QTest::newRow("before the start") << "C" << qint64(-1) << qint64(2000) << "-00.05 %";
        QTest::newRow("past the end") << "C" << qint64(3) << qint64(2) << "150 %";
        QTest::newRow("comma locale") << "it_IT" << qint64(1) << qint64(2000) << "00,05 %";
        QTest::newRow("comma locale, whole") << "it_IT" << qint64(1) << qint64(2) << "50 %";
    }

    void percentage()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, position);
        QFETCH(qint64, maximum);
        QFETCH(QString, expected);
        // Has to be set before the call, which takes its decimal sign from the default locale;
        // cleanup() puts it back.
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(progressPercentText(position, maximum), expected);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is declared in this source
// file and not in a header.
TELLORA_TEST_MAIN(TestTransportControls)
#include "test_transport_controls.moc"
