#include "help/UnFormGuida.h"
#include "support/TestMain.h"
#include "ui_TFormGuida.h"

#include <QPlainTextEdit>
#include <QPushButton>

class TestGuideWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void guideNamesTheSiteItWasBuiltFor()
    {
        TFormGuida guide(QStringLiteral("https://news.example.org"));
        QCOMPARE(guide.windowTitle(), QStringLiteral("FormGuida"));
        QCOMPARE(guide.objectName(), QStringLiteral("FormGuida"));
        const QStringList lines = guide.ui()->Memo1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 32);
        QCOMPARE(lines[0], QStringLiteral("                                               - GUIDA: TELLORA BREVILO (ver 2) -"));
        QCOMPARE(lines[2], QString());
        QCOMPARE(lines[3], QStringLiteral("\"TELLORA PLAYLIST\" (ver. 2) permette di:"));
        QCOMPARE(lines[9], QStringLiteral(" 1) Dal menu della pagina Web di apertura (https://news.example.org/page15tellora_menu_acc.html)"));
        QCOMPARE(lines[10], QStringLiteral("     selezionare con un click un giornale. "));
        QCOMPARE(lines[16], QString::fromUtf8("     E' possibile selezionare anche più articoli rimanendo all'interno della Form scorrendo il mouse in verticale."));
        QCOMPARE(lines[26], QString());
        QCOMPARE(lines[29], QStringLiteral(" indispensabili alla complazione della lista delle news dal sito news.example.org."));
        QCOMPARE(lines[30], QStringLiteral("                                                                                              * * *"));
        QVERIFY(lines[31].count(QStringLiteral(" - ")) >= 3);
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1Char('%')), qPrintable(line));
    }

    void fixedSizeReadOnlyWindow()
    {
        TFormGuida guide(QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(guide.size(), QSize(586, 429));
        QCOMPARE(guide.minimumSize(), guide.maximumSize());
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
        QCoreApplication::processEvents();
        QVERIFY(!quit);
        QVERIFY(!guide.testAttribute(Qt::WA_QuitOnClose));
    }
};

TELLORA_TEST_MAIN(TestGuideWindow)
#include "test_guide_window.moc"
