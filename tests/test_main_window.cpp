#include "help/UnFormGuida.h"
#include "reading/ReadingText.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "common/TelloraError.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QFileInfo>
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
const QColor kNavy(0, 0, 128);
}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    RecordingErrorDisplay errors;
    RecordingSoundPlayer sounds;
    std::unique_ptr<TFPlayListB> window;

    QWidget* control(const QString& name)
    {
        auto* w = window->findChild<QWidget*>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }

private Q_SLOTS:
    void init()
    {
        resetSharedState();
        errors.shown.clear();
        TFPlayListBServices services;
        services.errorDisplay = &errors;
        services.soundPlayer = &sounds;
        window = std::make_unique<TFPlayListB>(kDeadOrigin, std::move(services));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    void windowSitsTopLeftWithFixedWidth()
    {
        QCOMPARE(window->objectName(), QStringLiteral("FPlayListB"));
        QCOMPARE(window->windowTitle(),
                 QStringLiteral("TELLORA Brevilo (ver. 3): Crea la tua PlayList e ascolta le news in "
                                "sequenza - Create your PlayList and listento the news in sequence"));
        QCOMPARE(window->pos(), QPoint(0, 0));
        // Outer 995x810 on a Windows frame is a 979x771 client area.
        QCOMPARE(window->size(), QSize(979, 771));
        QCOMPARE(window->minimumWidth(), 979);
        QCOMPARE(window->maximumWidth(), 979);
        QVERIFY(!window->windowIcon().isNull());

        window->resize(1200, 500);
        QCOMPARE(window->width(), 979);
        QCOMPARE(window->height(), 500);
    }

    void controlsAreWhereDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("navy");

        auto row = [](const char* name, QRect r, const char* parent, const char* caption, int px, bool bold,
                      bool navy) {
            QTest::newRow(name) << QString::fromLatin1(name) << r << QString::fromLatin1(parent)
                                << QString::fromUtf8(caption) << px << bold << navy;
        };
        row("elementInfo", QRect(0, 78, 358, 46), "FPlayListB", "", 11, false, false);
        row("Panel1", QRect(0, 0, 979, 109), "FPlayListB", "", 11, false, false);
        row("Panel2", QRect(0, 109, 979, 662), "FPlayListB", "", 11, false, false);
        row("Splitter1", QRect(1, 1, 1, 107), "Panel1", "", 11, false, false);
        row("Memo1", QRect(2, 1, 272, 107), "Panel1", "", 12, false, true);
        row("Memo2", QRect(274, 1, 272, 107), "Panel1", "", 12, false, true);
        row("Splitter2", QRect(546, 1, 2, 107), "Panel1", "", 11, false, false);
        row("Splitter3", QRect(548, 1, 1, 107), "Panel1", "", 11, false, false);
        row("ListBox1", QRect(549, 1, 124, 107), "Panel1", "", 8, false, false);
        row("Splitter5", QRect(673, 1, 3, 107), "Panel1", "", 11, false, false);
        row("Label4", QRect(673, 92, -1, -1), "Panel1", "Articolo:", 9, false, true);
        row("NStrLink", QRect(710, 89, -1, -1), "Panel1", "0", 13, true, false);
        row("TotLink", QRect(776, 80, -1, -1), "Panel1", "", 13, false, false);
        row("Image6", QRect(683, 8, 36, 38), "Panel1", "", -1, false, false);
        row("Image1", QRect(683, 50, 36, 35), "Panel1", "", -1, false, false);
        row("Image3", QRect(683, 50, 36, 35), "Panel1", "", -1, false, false);
        row("BitBtn2", QRect(729, 6, 105, 30), "Panel1", "HomeGiornali", 13, true, true);
        row("btMCILeggi", QRect(839, 6, 130, 30), "Panel1", "Leggi tutto", 19, true, true);
        row("BitBPrec", QRect(729, 38, 50, 30), "Panel1", "Prec", 16, true, true);
        row("BitBSucc", QRect(784, 38, 50, 30), "Panel1", "Suc", 16, true, true);
        row("PausaLeggi", QRect(839, 38, 130, 30), "Panel1", "Pausa/Leggi", 16, true, true);
        row("Info", QRect(729, 70, 37, 30), "Panel1", "?", 16, true, true);
        row("Uscita", QRect(770, 70, 64, 30), "Panel1", "Uscita", 16, true, true);
        row("btMCIStop", QRect(839, 70, 130, 30), "Panel1", "StopCancTutto", 16, true, true);
        row("BitBtn1", QRect(568, 73, 60, 20), "Panel1", "BitBtn1", -1, false, false);
        // At start-up the progress label moves onto the scroll bar, its left edge at half its width.
        row("Label1", QRect(488, 0, -1, -1), "ScrollBar1", "Label1", -1, false, false);
        row("ScrollBar1", QRect(1, 644, 977, 17), "Panel2", "", -1, false, false);
        row("WebBrowser1", QRect(1, 1, 977, 643), "Panel2", "", -1, false, false);
        row("MediaPlayer1", QRect(676, 7, 225, 24), "Panel2", "", -1, false, false);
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
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        QCOMPARE(w->pos(), geometry.topLeft());
        if (geometry.width() >= 0)
            QCOMPARE(w->size(), geometry.size());
        if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull())
            QCOMPARE(label->text(), caption);
        if (auto* button = qobject_cast<QPushButton*>(w))
            QCOMPARE(button->text(), caption);
        w->ensurePolished();
        if (fontPixels > 0) {
            QCOMPARE(w->font().pixelSize(), fontPixels);
            QCOMPARE(w->font().bold(), bold);
            QCOMPARE(w->palette().color(QPalette::WindowText) == kNavy
                         || w->palette().color(QPalette::ButtonText) == kNavy
                         || w->palette().color(QPalette::Text) == kNavy,
                     navy);
        }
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
        QVERIFY(control("Panel1")->geometry().united(control("Panel2")->geometry()).contains(info));

        QCOMPARE(window->ui()->elementInfo->toPlainText(), QStringLiteral("Move your mouse over the document..."));
        QCOMPARE(window->ui()->NStrLink->text(), QStringLiteral("0"));
        QCOMPARE(window->ui()->TotLink->text(), QString());
        QCOMPARE(PlayIndex, 0);
        QVERIFY(!ReadingStarted);

        QCOMPARE(window->Timer1->objectName(), QStringLiteral("Timer1"));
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
        QCOMPARE(window->ui()->Memo1->toPlainText().split(QLatin1Char('\n')),
                 QStringList({"Guida:", "1) Seleziona un giornale con un click.", "2) Col mouse sulla destra, fuori dalla",
                              "Form, muovi sugli articoli (senza click).", "3) Premi il tasto \"Leggi Tutto\".",
                              "Gli articoli (max 10) possono essere", "scelti anche fra giornali diversi. "}));
        QCOMPARE(window->ui()->Memo2->toPlainText().split(QLatin1Char('\n')),
                 QStringList({"Help:", "1) Select a Newspaper with a click.", "2) With the mouse on the right, outside",
                              "the Form, move on the news (no click).", "3) Press \"Leggi Tutto\".",
                              "The articles (max 10) can also be ", "chosen from different newspapers."}));
        QVERIFY(!window->ui()->Memo1->isReadOnly());
    }

    void tabOrderWithinTopPanel()
    {
        const QStringList expected = {"ListBox1", "Memo1",    "Memo2",      "btMCILeggi", "btMCIStop", "BitBtn1",
                                      "BitBPrec", "BitBSucc", "PausaLeggi", "Uscita",     "Info",      "BitBtn2"};
        QStringList seen;
        QWidget* w = control("ListBox1");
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
        QCoreApplication::processEvents();
        auto* bar = window->ui()->ScrollBar1;
        QCOMPARE(bar->width(), 977);
        QCOMPARE(window->ui()->Label1->pos(), QPoint(488, 0));
        QCOMPARE(window->ui()->Label1->parentWidget(), static_cast<QWidget*>(bar));
        // The bar stays on the bottom edge of Panel2 and the browser fills the rest.
        auto* panel2 = control("Panel2");
        QCOMPARE(panel2->geometry().bottom(), window->height() - 1);
        QCOMPARE(bar->geometry().bottom(), panel2->height() - 2);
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
            const QPoint at = bar->mapTo(window.get(), QPoint(0, 0));
            return window->screen()->grabWindow(window->winId(), at.x(), at.y(), bar->width(), bar->height()).toImage();
        };
        bar->setMax(2000);
        onScreen();
        for (int value : {1, 2, 9, 40, 41, 1000, 999, 1400, 300, 1995, 2000, 1999, 0, 1}) {
            bar->setPos(value);
            label->setText(progressPercentText(bar->value(), bar->maximum()));
            label->adjustSize();
            const QImage afterStep = onScreen();
            bar->repaint();
            QVERIFY2(onScreen() == afterStep, qPrintable(QStringLiteral("at %1").arg(value)));
        }
    }

    void halfWidthRoundsTiesToEven_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("half");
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
            const QPoint p(0, 50);
            QTest::mousePress(splitter, Qt::LeftButton, {}, p);
            QMouseEvent move(QEvent::MouseMove, QPointF(p.x() + dx, p.y()),
                             splitter->mapToGlobal(QPointF(p.x() + dx, p.y())), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(splitter, &move);
            QTest::mouseRelease(splitter, Qt::LeftButton, {}, p + QPoint(dx, 0));
        };
        QCOMPARE(control("Splitter5")->cursor().shape(), Qt::SplitHCursor);

        drag(control("Splitter5"), 40);
        QCOMPARE(control("ListBox1")->width(), 164);
        QCOMPARE(control("Splitter5")->x(), 713);

        // Splitter3 stands next to Splitter2: both move Memo2, and everything after it follows.
        drag(control("Splitter3"), -50);
        QCOMPARE(control("Memo2")->width(), 222);
        QCOMPARE(control("ListBox1")->x(), 499);
        QCOMPARE(control("Memo1")->geometry(), QRect(2, 1, 272, 107));

        // No control gets narrower than 30 px.
        drag(control("Splitter2"), -1000);
        QCOMPARE(control("Memo2")->width(), 30);
        // The one at the far left has nothing to resize.
        drag(control("Splitter1"), 100);
        QCOMPARE(control("Memo1")->width(), 272);
    }

    void exitWorksWhileReading()
    {
        window->ui()->ListBox1->addItems({"a/1.mp3", "a/2.mp3"});
        window->ui()->NStrLink->setText(QStringLiteral("2"));
        window->ui()->TotLink->setText(QStringLiteral("2"));
        window->Timer1->start();

        QTest::mouseClick(window->ui()->Uscita, Qt::LeftButton);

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
        QVERIFY(guide.isVisible());
        window->close();
        QVERIFY(!guide.isVisible());
    }

    void errorDisplayText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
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
        QCOMPARE(::errorDisplayText(message), shown);
    }

    void handlerErrorsAreShownOnceAndTheProgramGoesOn()
    {
        window->runHandler([this] {
            window->ui()->NStrLink->setText(QStringLiteral("7"));
            throw TelloraError(QStringLiteral("No MCI device open"));
        });
        QCOMPARE(errors.shown, QStringList{QStringLiteral("No MCI device open.")});
        // The state the handler reached before the error stays.
        QCOMPARE(window->ui()->NStrLink->text(), QStringLiteral("7"));
        QCOMPARE(errorBoxTitle(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    }
};

TELLORA_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
