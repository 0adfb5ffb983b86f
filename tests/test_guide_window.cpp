/*
 * Checks the guide window on its own: its text against a golden file, its fixed layout, and its
 * exit button, which must hide the window while the program goes on. Each test builds its own
 * window from a site origin, so the tests share nothing and can run in any order.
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
        QFile golden(QStringLiteral(TELLORA_SOURCE_DIR "/tests/golden/guide.txt"));
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
        QString expected = QString::fromUtf8(golden.readAll());
        QVERIFY(expected.endsWith(QLatin1Char('\n')));
        // With the last newline kept, split would give an extra empty line: "a\nb\n" makes three
        // parts, the guide's "a\nb" two.
        expected.chop(1);
        const QStringList lines = guide.ui()->Memo1->toPlainText().split(QLatin1Char('\n'));
        const QStringList expectedLines = expected.split(QLatin1Char('\n'));
        // A different count ends the test here, so the loop's index is valid in both lists.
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
        // Equal minimum and maximum sizes make Qt clamp this request back to 586 by 429.
        guide.resize(800, 600);
        QCOMPARE(guide.size(), QSize(586, 429));
        QVERIFY(guide.ui()->Memo1->isReadOnly());
        QCOMPARE(guide.ui()->Memo1->geometry(), QRect(0, 0, 586, 429));
        QCOMPARE(guide.ui()->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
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
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &guide, [&] { quit = true; });
        QTest::mouseClick(guide.ui()->BitBtn1, Qt::LeftButton);
        QVERIFY(!guide.isVisible());
        // A quit requested by the click may still be queued; handling events now lets it show
        // before the flag is read.
        QCoreApplication::processEvents();
        QVERIFY(!quit);
        // Without this attribute, Qt leaves the window out when it decides whether the last one
        // has closed.
        QVERIFY(!guide.testAttribute(Qt::WA_QuitOnClose));
    }
};

TELLORA_TEST_MAIN(TestGuideWindow)
#include "test_guide_window.moc"
