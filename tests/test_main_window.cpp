/*
 * Checks the main window through its widgets: layout, fonts, resizing, repainting, idle timers,
 * splitters, closing and error display. init() builds and shows a fresh window over recorders
 * before each test and each data row, and cleanup() destroys it, so a test may drag, click or
 * close without disturbing the next. Expected layout comes from the JSON design table, which
 * designTable() parses and rect() and strings() turn into Qt values. The other expectations are
 * written out in the tests and compared with the widgets, the recorders and the shared variables.
 */
#include "help/UnFormGuida.h"
#include "common/ReadingText.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "common/TelloraError.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <memory>

namespace {
// Nothing listens here: the window's start-up navigation fails quietly in the browser.
const QString kDeadOrigin = QStringLiteral("http://127.0.0.1:9");
// QColor::name() turns this into "#000080". The design table has to spell the colour exactly so
// for a control to count as navy.
const QColor kNavy(0, 0, 128);
// Outer 995x810 on a Windows frame is a 979x771 client area.
const QSize kStartSize(979, 771);

// The table the window's .ui is generated from (scripts/gen-main-ui.py): what the window must
// look like, read from the one place a designer changes it.
QJsonObject designTable()
{
    QFile file(QStringLiteral(TELLORA_SOURCE_DIR "/resources/TFPlayListB.layout.json"));
    // An unreadable table ends the whole run. Going on with an empty one would leave
    // controlsAreWhereDesigned without a single row to check.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isNull())
        qFatal("%s: %s", qPrintable(file.fileName()), qPrintable(error.errorString()));
    return doc.object();
}

QStringList strings(const QJsonValue& array)
{
    QStringList out;
    for (const QJsonValue& v : array.toArray())
        out << v.toString();
    return out;
}

// The array holds x, y, width and height in that order, not two corners. Missing numbers read as
// 0.
QRect rect(const QJsonValue& array)
{
    const QJsonArray a = array.toArray();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

QJsonObject designedControl(const QString& name)
{
    // The table is read from disk again on each call. The loop works on the array that toArray()
    // returns by value, so the temporary document may go before the loop ends.
    for (const QJsonValue& c : designTable().value(QLatin1String("controls")).toArray())
        if (c[QLatin1String("name")].toString() == name)
            return c.toObject();
    // qFatal() does not return, so no return statement is needed after it.
    qFatal("no control %s in the design table", qPrintable(name));
}
}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    RecordingErrorDisplay errors;
    RecordingSoundPlayer sounds;
    std::unique_ptr<TFPlayListB> window;

    QWidget* control(const QString& name)
    {
        // findChild() searches the whole tree below the window, so Label1 is found even after it
        // has moved onto the scroll bar. A missing name ends the run, because callers use the
        // result without a null check.
        auto* w = window->findChild<QWidget*>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }

private Q_SLOTS:
    void init()
    {
        // The shared variables are reset before the window is built, so what start-up writes to
        // them is still there when the test looks.
        resetSharedState();
        errors.shown.clear();
        TFPlayListBServices services;
        services.errorDisplay = &errors;
        services.soundPlayer = &sounds;
        window = std::make_unique<TFPlayListB>(kDeadOrigin, std::move(services));
        window->show();
        // Tests that grab the screen or ask for visibility need a window that is really showing.
        // If this check fails, QTest does not run the test function.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Without this the next init() would reset the shared state and build a second window while
    // the old one still existed, since make_unique runs before the old pointer is released.
    void cleanup() { window.reset(); }

    void windowSitsTopLeftWithFixedWidth()
    {
        const QJsonObject form = designTable().value(QLatin1String("form")).toObject();
        const int designedWidth = rect(form.value(QLatin1String("geometry"))).width();
        QCOMPARE(window->objectName(), form.value(QLatin1String("name")).toString());
        QCOMPARE(window->windowTitle(), form.value(QLatin1String("title")).toString());
        QCOMPARE(window->pos(), QPoint(0, 0));
        QCOMPARE(window->size(), kStartSize);
        QCOMPARE(kStartSize.width(), designedWidth);
        QCOMPARE(window->minimumWidth(), designedWidth);
        QCOMPARE(window->maximumWidth(), designedWidth);
        QVERIFY(!window->windowIcon().isNull());

        // Minimum and maximum width are equal, so the 1200 is held at 979 while the height is free
        // to become 500.
        window->resize(1200, 500);
        QCOMPARE(window->width(), designedWidth);
        QCOMPARE(window->height(), 500);
    }

    // Every control of the design table, where the table puts it once the window has opened at
    // its start size, with its caption and font.
    void controlsAreWhereDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("navy");

        const QJsonObject table = designTable();
        // The window opens taller than designed: Panel2 takes the difference, its scroll bar
        // stays on its bottom edge and the browser above the bar grows.
        const int taller = kStartSize.height() - rect(table[QLatin1String("form")][QLatin1String("geometry")]).height();
        // Adding margins to a rectangle pushes its edges outwards. A bottom margin alone makes a
        // control taller. The bar's top margin is negative, so its top and bottom edges both move
        // down by the same amount and its height stays.
        const QHash<QString, QMargins> atStart = {{QStringLiteral("Panel2"), QMargins(0, 0, 0, taller)},
                                                  {QStringLiteral("WebBrowser1"), QMargins(0, 0, 0, taller)},
                                                  {QStringLiteral("ScrollBar1"), QMargins(0, -taller, 0, taller)}};
        for (const QJsonValue& c : table.value(QLatin1String("controls")).toArray()) {
            const QString name = c[QLatin1String("name")].toString();
            const QString kind = c[QLatin1String("kind")].toString();
            // A control that is not in the hash gets zero margins and keeps its designed place.
            QRect geometry = rect(c[QLatin1String("geometry")]) + atStart.value(name);
            QString parent = c[QLatin1String("parent")].toString();
            QString caption = c[QLatin1String("caption")].toString();
            // The size of -1 by -1 is a mark for the test function, which skips the size check
            // when the width is negative.
            if (kind == QLatin1String("label"))
                geometry.setSize(QSize(-1, -1));  // a text label takes the size of its text
            if (name == QLatin1String("Label1")) {
                // At start-up the progress label moves onto the scroll bar, its left edge at half
                // the bar's width.
                parent = QStringLiteral("ScrollBar1");
                // The bar is 977 wide and half of that, 488.5, rounds to the even 488. Moving the
                // rectangle leaves its size alone, so the -1 mark survives.
                geometry.moveTopLeft(QPoint(488, 0));
            }
            if (name == QLatin1String("NStrLink"))
                caption = QStringLiteral("0");  // the count of articles read starts at nought
            // Without a font of its own a control has the window's: 11 px, plain, not navy.
            const QJsonObject font = c[QLatin1String("font")].toObject();
            QTest::newRow(qPrintable(name))
                << name << geometry << parent << caption << font.value(QLatin1String("px")).toInt(11)
                << font.value(QLatin1String("bold")).toBool()
                << (font.value(QLatin1String("color")).toString() == kNavy.name());
        }
    }

    void controlsAreWhereDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, parentName);
        QFETCH(QString, caption);
        QFETCH(int, fontPixels);
        QFETCH(bool, bold);
        QFETCH(bool, navy);

        QWidget* w = control(name);
        // pos() counts from the parent's corner, so the right parent has to be established before
        // the position means anything.
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        QCOMPARE(w->pos(), geometry.topLeft());
        if (geometry.width() >= 0)
            QCOMPARE(w->size(), geometry.size());
        // A label that shows a picture has no text to compare, so it is left out.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull())
            QCOMPARE(label->text(), caption);
        if (auto* button = qobject_cast<QPushButton*>(w))
            QCOMPARE(button->text(), caption);
        // A style sheet's font and colours reach a widget when it is polished, which normally
        // happens on first show. Controls hidden at start have not been through that, so it is
        // forced here.
        w->ensurePolished();
        QCOMPARE(w->font().pixelSize(), fontPixels);
        QCOMPARE(w->font().bold(), bold);
        // Labels, buttons and text boxes draw their text with different palette roles, so navy in
        // one of the three is enough. Comparing with the flag also catches a control that is navy
        // and should not be.
        QCOMPARE(w->palette().color(QPalette::WindowText) == kNavy
                     || w->palette().color(QPalette::ButtonText) == kNavy
                     || w->palette().color(QPalette::Text) == kNavy,
                 navy);
    }

    void hiddenAndShownControlsAtStart()
    {
        QVERIFY(control("Image1")->isVisible());
        QVERIFY(!control("Image3")->isVisible());
        QVERIFY(control("Image6")->isVisible());
        QVERIFY(!control("BitBtn1")->isVisible());
        QVERIFY(!control("MediaPlayer1")->isVisible());
        // The hidden text box lies under both panels.
        QVERIFY(control("elementInfo")->isVisible());
        const QRect info = control("elementInfo")->geometry();
        // united() gives the smallest rectangle around both panels. The geometries are relative to
        // each widget's parent, so the check makes sense only while the box and the panels share
        // one.
        QVERIFY(control("Panel1")->geometry().united(control("Panel2")->geometry()).contains(info));

        QCOMPARE(window->ui()->elementInfo->toPlainText(), QStringLiteral("Move your mouse over the document..."));
        QCOMPARE(window->ui()->NStrLink->text(), QStringLiteral("0"));
        QCOMPARE(window->ui()->TotLink->text(), QString());
        QCOMPARE(PlayIndex, 0);
        QVERIFY(!ReadingStarted);

        QCOMPARE(window->Timer1->objectName(), QStringLiteral("Timer1"));
        // The interval is 30 ms, but the timer stands still until reading starts.
        QCOMPARE(window->Timer1->interval(), 30);
        QVERIFY(!window->Timer1->isActive());

        auto* bar = window->ui()->ScrollBar1;
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 1);
        QCOMPARE(bar->orientation(), Qt::Horizontal);

        auto* list = window->ui()->ListBox1;
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!list->isSortingEnabled());
    }

    void quickGuidesReadAsWritten()
    {
        for (const char* name : {"Memo1", "Memo2"}) {
            const auto* memo = qobject_cast<QPlainTextEdit*>(control(QLatin1String(name)));
            // Each line of the table is a paragraph of its own in the memo. Lines broken only by
            // word wrap add no newline to the plain text and so do not disturb the comparison.
            QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')),
                     strings(designedControl(QLatin1String(name))[QLatin1String("lines")]));
        }
        QVERIFY(!window->ui()->Memo1->isReadOnly());
    }

    void tabOrderWithinTopPanel()
    {
        const QStringList expected = strings(designTable().value(QLatin1String("tabOrder")));
        QStringList seen;
        QWidget* w = control("ListBox1");
        // The focus chain is a ring through the window's widgets, including ones the table does
        // not name, which are passed over. The limit of 200 steps ends the walk if an expected
        // control is not in the ring.
        for (int i = 0; i < 200 && seen.size() < expected.size(); ++i) {
            if (expected.contains(w->objectName()) && !seen.contains(w->objectName()))
                seen << w->objectName();
            w = w->nextInFocusChain();
        }
        QCOMPARE(seen, expected);
    }

    void progressLabelFollowsResize_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("start") << 771;
        QTest::newRow("short") << 300;
        QTest::newRow("tall") << 1000;
        QTest::newRow("tiny") << 120;
    }

    void progressLabelFollowsResize()
    {
        QFETCH(int, height);
        window->resize(979, height);
        // Resize and layout events still waiting must be handled before the geometries are read.
        QCoreApplication::processEvents();
        auto* bar = window->ui()->ScrollBar1;
        QCOMPARE(bar->width(), 977);
        QCOMPARE(window->ui()->Label1->pos(), QPoint(488, 0));
        QCOMPARE(window->ui()->Label1->parentWidget(), static_cast<QWidget*>(bar));
        // The bar stays on the bottom edge of Panel2 and the browser fills the rest.
        auto* panel2 = control("Panel2");
        QCOMPARE(panel2->geometry().bottom(), window->height() - 1);
        // bottom() is the last pixel row inside a rectangle, so height - 1 would touch the panel's
        // lower edge. With height - 2 one row stays free below the bar.
        QCOMPARE(bar->geometry().bottom(), panel2->height() - 2);
        // In a very low window the bar is pushed up to the top of the panel and leaves no room for
        // the browser, whose lower edge then says nothing.
        if (bar->y() > 1)
            QCOMPARE(control("WebBrowser1")->geometry().bottom() + 1, bar->y());
    }

    // While reading, a new position repaints the bar only around its thumb (and the label where
    // its text changed). What is on screen afterwards must be what a full repaint draws: small
    // steps, jumps both ways, both ends, a step too small to move the thumb.
    void progressBarRepaintsAsAFullPaintWould()
    {
        auto* bar = window->ui()->ScrollBar1;
        QLabel* label = window->ui()->Label1;
        auto onScreen = [&] {
            QTest::qWait(60);  // the pending repaint
            // grabWindow() takes its offset from the window's corner, hence the mapping. It reads
            // the pixels really on screen; bar->grab() would paint the bar afresh and hide exactly
            // the stale parts this test looks for.
            const QPoint at = bar->mapTo(window.get(), QPoint(0, 0));
            return window->screen()->grabWindow(window->winId(), at.x(), at.y(), bar->width(), bar->height()).toImage();
        };
        bar->setMax(2000);
        // The picture is thrown away. The call only lets the repaint caused by setMax() finish, so
        // that the first step below is painted on its own.
        onScreen();
        // With 2000 steps on a bar 977 wide, a step of 1 is less than half a pixel, so 1 to 2 or
        // 40 to 41 may leave the thumb where it was.
        for (int value : {1, 2, 9, 40, 41, 1000, 999, 1400, 300, 1995, 2000, 1999, 0, 1}) {
            bar->setPos(value);
            label->setText(progressPercentText(bar->value(), bar->maximum()));
            label->adjustSize();
            // The picture after the step has to be taken before repaint(), which draws the whole
            // bar and would wipe out whatever the partial repaint left behind.
            const QImage afterStep = onScreen();
            bar->repaint();
            QVERIFY2(onScreen() == afterStep, qPrintable(QStringLiteral("at %1").arg(value)));
        }
    }

    // With nothing to read, nothing of the window keeps a timer running (a blinking caret in the
    // box hidden under the panels, say, which would wake the program twice a second for nothing):
    // after start-up, and after "StopCancTutto".
    void noTimerRunsWhileIdle_data()
    {
        QTest::addColumn<bool>("stopPressed");
        QTest::newRow("after start-up") << false;
        QTest::newRow("after StopCancTutto") << true;
    }

    void noTimerRunsWhileIdle()
    {
        QFETCH(bool, stopPressed);
        // A caret blinks only in the active window. Without this wait the test could pass just
        // because nothing had the focus.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        if (stopPressed)
            window->ui()->btMCIStop->click();
        // A timer that is still there a while later runs on; a short one-off (the view's next
        // frame after the click) is gone by then.
        auto timers = [&] {
            QSet<QString> running;
            // findChildren() does not return the window itself, so it is put in the list first.
            QObjectList objects{window.get()};
            objects += window->findChildren<QObject*>();
            for (QObject* o : std::as_const(objects)) {
                // Each timer becomes a text that includes its id. The same text in two samples
                // therefore means the same timer, and one that was stopped and started again under
                // a new id does not match.
                for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(o))
                    running << QStringLiteral("%1 (%2, in %3) timer %4 every %5 ms")
                                   .arg(o->objectName(), QString::fromLatin1(o->metaObject()->className()),
                                        o->parent() ? o->parent()->objectName() : QString())
                                   .arg(t.timerId)
                                   .arg(t.interval);
            }
            return running;
        };
        QTest::qWait(300);
        const QSet<QString> before = timers();
        QTest::qWait(1200);
        // Only timers present in both samples, 1200 ms apart, count as running on.
        const QStringList left = (before & timers()).values();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
        QVERIFY(QApplication::focusWidget() != window->ui()->elementInfo);
    }

    void halfWidthRoundsTiesToEven_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("half");
        // 977 / 2 is 488.5 and goes down to 488, while 975 / 2 is 487.5 and goes up to 488.
        // Ordinary rounding up would give 489 for the first, and cutting off would give 487 for
        // the second.
        QTest::newRow("977") << 977 << 488;
        QTest::newRow("975") << 975 << 488;
        QTest::newRow("979") << 979 << 490;
        QTest::newRow("976") << 976 << 488;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("3") << 3 << 2;
        QTest::newRow("0") << 0 << 0;
    }

    void halfWidthRoundsTiesToEven()
    {
        QFETCH(int, width);
        QFETCH(int, half);
        QCOMPARE(halfRoundedToEven(width), half);
    }

    void splittersResizeTheControlOnTheirLeft()
    {
        auto drag = [](QWidget* splitter, int dx) {
            // The press is at x = 0 and the move goes to x = dx, so the distance dragged is
            // exactly dx.
            const QPoint p(0, 50);
            QTest::mousePress(splitter, Qt::LeftButton, {}, p);
            // A move event names no button as its cause; the one held down is passed separately,
            // as in a real drag. The global position is given too, because local coordinates shift
            // as the splitter itself moves.
            QMouseEvent move(QEvent::MouseMove, QPointF(p.x() + dx, p.y()),
                             splitter->mapToGlobal(QPointF(p.x() + dx, p.y())), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(splitter, &move);
            QTest::mouseRelease(splitter, Qt::LeftButton, {}, p + QPoint(dx, 0));
        };
        QCOMPARE(control("Splitter5")->cursor().shape(), Qt::SplitHCursor);

        drag(control("Splitter5"), 40);
        // The list box starts at x = 549, and 549 + 164 = 713: the splitter stays on the right
        // edge of the control it has widened.
        QCOMPARE(control("ListBox1")->width(), 164);
        QCOMPARE(control("Splitter5")->x(), 713);

        // Splitter3 stands next to Splitter2: both move Memo2, and everything after it follows.
        drag(control("Splitter3"), -50);
        // Memo2 goes from 272 to 222 and the list box behind it moves by the same 50, from 549 to
        // 499. Memo1 stands before the splitter and keeps its place.
        QCOMPARE(control("Memo2")->width(), 222);
        QCOMPARE(control("ListBox1")->x(), 499);
        QCOMPARE(control("Memo1")->geometry(), QRect(2, 1, 272, 107));

        // No control gets narrower than 30 px.
        drag(control("Splitter2"), -1000);
        // 222 - 1000 would be negative, so the width stops at the lower limit.
        QCOMPARE(control("Memo2")->width(), 30);
        // The one at the far left has nothing to resize.
        drag(control("Splitter1"), 100);
        QCOMPARE(control("Memo1")->width(), 272);
    }

    void exitWorksWhileReading()
    {
        // Two entries, filled counters and a running timer put the window in the state of reading
        // without playing anything.
        window->ui()->ListBox1->addItems({"a/1.mp3", "a/2.mp3"});
        window->ui()->NStrLink->setText(QStringLiteral("2"));
        window->ui()->TotLink->setText(QStringLiteral("2"));
        window->Timer1->start();

        QTest::mouseClick(window->ui()->Uscita, Qt::LeftButton);

        // Leaving stops the timer, empties the list and sets the counters back to their start-up
        // texts. The window is hidden but not destroyed, so its controls can still be read here.
        QVERIFY(!window->Timer1->isActive());
        QCOMPARE(window->ui()->ListBox1->count(), 0);
        QCOMPARE(window->ui()->NStrLink->text(), QStringLiteral("0"));
        QCOMPARE(window->ui()->TotLink->text(), QString());
        QVERIFY(!window->isVisible());
        QVERIFY(errors.shown.isEmpty());
    }

    void closingTheMainWindowClosesTheGuide()
    {
        TFormGuida guide(kDeadOrigin);
        window->setGuideWindow(&guide);
        QTest::mouseClick(window->ui()->Info, Qt::LeftButton);
        // The guide must be seen open first, or the last check would also pass for a guide that
        // had not been shown at all.
        QVERIFY(guide.isVisible());
        window->close();
        QVERIFY(!guide.isVisible());
    }

    void errorDisplayText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A full stop is added when the last character sorts after the full stop itself, code
        // 0x2E. The comma (0x2C) sorts before it, so "a," stays; the slash (0x2F) comes right
        // after it, so "a/" becomes "a/.". Empty text has no last character and stays empty.
        QTest::newRow("letter") << "No MCI device open" << "No MCI device open.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("exclamation sorts before") << "Oops!" << "Oops!";
        QTest::newRow("comma sorts before") << "a," << "a,";
        QTest::newRow("parenthesis sorts before") << "(404)" << "(404)";
        QTest::newRow("slash sorts after") << "a/" << "a/.";
        QTest::newRow("digit") << "code 5" << "code 5.";
        QTest::newRow("accented") << QString::fromUtf8("città") << QString::fromUtf8("città.");
        QTest::newRow("empty") << "" << "";
    }

    void errorDisplayText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The leading :: is needed because this test has the same name as the function it checks
        // and would hide it.
        QCOMPARE(::errorDisplayText(message), shown);
    }

    void handlerErrorsAreShownOnceAndTheProgramGoesOn()
    {
        // runHandler() catches the error and passes its text on for display, so control comes back
        // here and the checks below can run.
        window->runHandler([this] {
            window->ui()->NStrLink->setText(QStringLiteral("7"));
            throw TelloraError(QStringLiteral("No MCI device open"));
        });
        QCOMPARE(errors.shown, QStringList{QStringLiteral("No MCI device open.")});
        // The state the handler reached before the error stays.
        QCOMPARE(window->ui()->NStrLink->text(), QStringLiteral("7"));
        // The box is titled with the program's file name without its last extension.
        QCOMPARE(errorBoxTitle(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    }
};

TELLORA_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
