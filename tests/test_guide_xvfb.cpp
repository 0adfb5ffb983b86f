// The guide window on a real X server, with the real keyboard and pointer: "?" opens it, and
// Escape or its "Uscita" closes it and gives the keyboard back to the main window.

#include "help/UnFormGuida.h"
#include "support/PickingSession.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"
#include "ui_TFPlayListB.h"
#include "ui_TFormGuida.h"

#include <QApplication>

namespace {
// Up before the application connects to a display.
XvfbDisplay xvfb;
const bool xvfbStarted = xvfb.start();

bool clickAt(const QPoint& p)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()),
                                                         QString::number(p.y()), QStringLiteral("click"),
                                                         QStringLiteral("1")}) == 0;
}

// The window that has the X server's keyboard focus.
WId focusedWindow()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    p.waitForFinished();
    return WId(p.readAllStandardOutput().trimmed().toULongLong());
}
}  // namespace

class TestGuideXvfb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TELLORA_REQUIRE_XVFB(xvfbStarted);
    }

    void closingGivesTheKeyboardBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Escape with the focus on Uscita") << "Tab Escape";
        QTest::newRow("Uscita clicked") << "Uscita";
    }

    void closingGivesTheKeyboardBack()
    {
        QFETCH(QString, how);
        PickingSession session;
        QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
        TFormGuida guide(session.window->siteOrigin());  // goes before the main window, as in the program
        session.window->setGuideWindow(&guide);
        session.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(session.window.get()));

        QPushButton* info = session.window->ui()->Info;
        QVERIFY(clickAt(info->mapToGlobal(info->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(guide.isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &guide, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), guide.winId(), 5000);

        if (how == QLatin1String("Uscita")) {
            QPushButton* uscita = guide.ui()->BitBtn1;
            QVERIFY(clickAt(uscita->mapToGlobal(uscita->rect().center())));
        } else {
            QStringList args{QStringLiteral("key")};
            args << how.split(QLatin1Char(' '));
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!guide.isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), session.window.get(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), session.window->winId(), 5000);
        QVERIFY(session.window->isVisible());
        QVERIFY(session.errors.shown.isEmpty());
    }
};

TELLORA_TEST_MAIN(TestGuideXvfb)
#include "test_guide_xvfb.moc"
