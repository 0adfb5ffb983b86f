/*
 * Checks the guide window on its own, with no main window: its text against a golden file, its
 * fixed layout, and what closing it does. Each test builds a fresh TFormGuida from a site origin
 * and reaches the child widgets through ui(). The tests that click or press keys first show the
 * window and wait until it is exposed.
 */
#include "help/UnFormGuida.h"
#include "support/TestMain.h"
#include "ui_TFormGuida.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

class TestGuideWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole guide as the user reads it for a program built for news.example.org. The golden
    // file keeps the lines' trailing blanks; it ends with one newline that the guide does not have.
    void guideNamesTheSiteItWasBuiltFor()
    {
        TFormGuida guide(QStringLiteral("https://news.example.org"));
        QCOMPARE(guide.windowTitle(), QStringLiteral("FormGuida"));
        QCOMPARE(guide.objectName(), QStringLiteral("FormGuida"));
        // The path is joined by literal concatenation, so the macro has to expand to a string
        // literal.
        QFile golden(QStringLiteral(TELLORA_SOURCE_DIR "/tests/golden/guide.txt"));
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
        QString expected = QString::fromUtf8(golden.readAll());
        QVERIFY(expected.endsWith(QLatin1Char('\n')));
        // Left in place, the final newline would add an empty last line: "a\nb\n" splits into
        // three items, "a\nb" into two.
        expected.chop(1);
        const QStringList lines = guide.ui()->Memo1->toPlainText().split(QLatin1Char('\n'));
        const QStringList expectedLines = expected.split(QLatin1Char('\n'));
        // QCOMPARE leaves the test on a mismatch, so the loop below cannot index past the shorter
        // list.
        QCOMPARE(lines.size(), expectedLines.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i] == expectedLines[i],
                     qPrintable(QStringLiteral("line %1:\n  shown: \"%2\"\n  golden: \"%3\"")
                                    .arg(i + 1).arg(lines[i], expectedLines[i])));
    }

    void fixedSizeReadOnlyWindow()
    {
        TFormGuida guide(QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(guide.size(), QSize(586, 429));
        QCOMPARE(guide.minimumSize(), guide.maximumSize());
        // Qt clamps the request between the minimum and maximum size, which are equal here.
        guide.resize(800, 600);
        QCOMPARE(guide.size(), QSize(586, 429));
        QVERIFY(guide.ui()->Memo1->isReadOnly());
        QCOMPARE(guide.ui()->Memo1->geometry(), QRect(0, 0, 586, 429));
        QCOMPARE(guide.ui()->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // The button lies over the text, which fills the window: it spans 480 to 553 across and
        // 392 to 417 down.
        QCOMPARE(guide.ui()->BitBtn1->geometry(), QRect(480, 392, 73, 25));
        QCOMPARE(guide.ui()->BitBtn1->text(), QStringLiteral("Uscita"));
        QVERIFY(!guide.isVisible());
    }

    void uscitaHidesWithoutEndingTheProgram()
    {
        TFormGuida guide(QStringLiteral("http://127.0.0.1:9"));
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        bool quit = false;
        // The connection ends with its context, guide; qApp lives on and must not call a lambda
        // that refers to this test's locals.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &guide, [&] { quit = true; });
        QTest::mouseClick(guide.ui()->BitBtn1, Qt::LeftButton);
        QVERIFY(!guide.isVisible());
        // A quit that was only queued by the click shows up once events are processed.
        QCoreApplication::processEvents();
        QVERIFY(!quit);
        QVERIFY(!guide.testAttribute(Qt::WA_QuitOnClose));
    }

    // Every way of closing the guide says so (the main window takes the keyboard back then);
    // Escape closes it wherever the focus is in it, a key with a modifier does not.
    void everyWayOfClosingIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape on the text") << "Escape text" << true;
        QTest::newRow("Escape on Uscita") << "Escape button" << true;
        QTest::newRow("Shift+Escape") << "Shift+Escape text" << false;
        QTest::newRow("Uscita") << "Uscita" << true;
        QTest::newRow("close box") << "close" << true;
    }
    void everyWayOfClosingIsReported()
    {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        TFormGuida guide(QStringLiteral("http://127.0.0.1:9"));
        int closed = 0;
        QObject::connect(&guide, &TFormGuida::closed, &guide, [&] { ++closed; });
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        // The end of "how" picks the widget that gets the key, its start picks the action below;
        // "Shift+Escape text" does not start with "Escape", so it reaches the second branch.
        QWidget* target = how.endsWith(QLatin1String("button")) ? static_cast<QWidget*>(guide.ui()->BitBtn1)
                                                                 : static_cast<QWidget*>(guide.ui()->Memo1);
        if (how.startsWith(QLatin1String("Escape")))
            QTest::keyClick(target, Qt::Key_Escape);
        else if (how.startsWith(QLatin1String("Shift+Escape")))
            QTest::keyClick(target, Qt::Key_Escape, Qt::ShiftModifier);
        else if (how == QLatin1String("Uscita"))
            QTest::mouseClick(guide.ui()->BitBtn1, Qt::LeftButton);
        else
            QVERIFY(guide.close());  // what the window system's close box asks for
        QCOMPARE(guide.isVisible(), !closes);
        // Counting, where a flag would not, also catches one closing reported twice.
        QCOMPARE(closed, closes ? 1 : 0);
    }
};

TELLORA_TEST_MAIN(TestGuideWindow)
#include "test_guide_window.moc"
