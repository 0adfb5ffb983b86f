// Qt's own texts and the browser engine's own pages speak Italian, as the window does: the
// progress bar's menu, key names in menus, a dialog's buttons, the page's menu, and the page the
// engine shows when a site cannot be reached. The error box keeps its "OK".
#include "picking/TWebPage.h"
#include "shell/Italian.h"
#include "support/TestMain.h"

#include <QAction>
#include <QKeySequence>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEngineProfile>
#include <QWebEngineView>

class TestItalian : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // As the program does: before the first browser.
        speakItalian(*qApp);
    }

    void qtTexts_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("italian");
        QTest::newRow("bar's menu") << "QScrollBar" << "Scroll here" << "Scorri qui";
        QTest::newRow("bar's menu, an end") << "QScrollBar" << "Left edge" << "Margine sinistro";
        QTest::newRow("a text box's menu") << "QWidgetTextControl" << "&Copy" << "&Copia";
        QTest::newRow("a dialog's button") << "QPlatformTheme" << "Cancel" << "Annulla";
        QTest::newRow("the error box's button") << "QPlatformTheme" << "OK" << "OK";
    }

    void qtTexts()
    {
        QFETCH(QString, context);
        QFETCH(QString, english);
        QFETCH(QString, italian);
        QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(), english.toLatin1().constData()), italian);
    }

    // A key as a menu names it ("Togli dalla PlayList  Canc").
    void keyNames()
    {
        QCOMPARE(QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText), QStringLiteral("Canc"));
    }

    void pageMenu()
    {
        QWebEngineProfile profile;
        TWebPage page(&profile);
        QCOMPARE(page.action(QWebEnginePage::Back)->text(), QStringLiteral("Indietro"));
        QCOMPARE(page.action(QWebEnginePage::Reload)->text(), QStringLiteral("Ricarica"));
        QCOMPARE(page.action(QWebEnginePage::Copy)->text(), QStringLiteral("Copia"));
    }

    // The engine's page for a site that does not answer.
    void errorPage()
    {
        quint16 port = 0;
        {
            QTcpServer probe;  // a port nothing listens on
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        QWebEngineProfile profile;
        auto* page = new TWebPage(&profile);
        QWebEngineView view;
        view.setPage(page);
        view.resize(800, 600);
        view.show();
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        QVERIFY(loaded.wait(20000));
        QString text;
        QTRY_VERIFY_WITH_TIMEOUT((page->toPlainText([&](const QString& t) { text = t; }), !text.isEmpty()), 10000);
        QVERIFY2(text.contains(QStringLiteral("Impossibile raggiungere il sito")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("This site can")), qPrintable(text));
        view.setPage(nullptr);
        delete page;
    }
};

TELLORA_TEST_MAIN(TestItalian)
#include "test_italian.moc"
