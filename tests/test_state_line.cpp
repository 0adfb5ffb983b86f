// The line of the listener's settings over the page: what it shows for each setting that differs
// from the defaults and only then, the minutes of a timed end counting down, Ctrl+I's sentence,
// a silent start said on stderr and on screen; where it lies (no control of the window moves or
// changes size, the mouse goes through it) and that the 30 ms progress display never repaints it.
#include "shell/SettingsKeys.h"
#include "shell/StateLine.h"
#include "shell/TPageTitles.h"
#include "picking/TWebBrowser.h"
#include "shell/Transport.h"
#include "support/LogCapture.h"
#include "support/PaintedRegion.h"
#include "support/ReadingWindow.h"
#include "support/ShownNotifications.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QTemporaryDir>

namespace {

StateLine* lineOf(const ReadingWindow& w)
{
    return w.window->findChild<StateLine*>(QStringLiteral("StateLine"));
}

QString shown(const ReadingWindow& w)
{
    StateLine* line = lineOf(w);
    return line && !line->isHidden() ? line->text() : QString();
}

// Every control of the window but the line, where it is.
QMap<QString, QRect> places(const ReadingWindow& w)
{
    QMap<QString, QRect> out;
    for (QWidget* child : w.window->findChildren<QWidget*>())
        if (!child->objectName().isEmpty() && child->objectName() != QLatin1String("StateLine")
            && !child->objectName().startsWith(QLatin1String("qt_")))
            out.insert(child->objectName(), QRect(child->mapTo(w.window.get(), QPoint(0, 0)), child->size()));
    return out;
}

}  // namespace

class TestStateLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whatItShows_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("endAfter");
        QTest::addColumn<int>("endInMinutes");
        QTest::addColumn<QString>("line");  // empty: not shown

        QTest::newRow("defaults") << 1.0 << 1.0 << false << 0 << "";
        QTest::newRow("speed") << 1.25 << 1.0 << false << 0 << "Velocità 1,25×";
        QTest::newRow("slower") << 0.75 << 1.0 << false << 0 << "Velocità 0,75×";
        QTest::newRow("volume") << 1.0 << 0.8 << false << 0 << "Volume 80 %";
        QTest::newRow("louder") << 1.0 << 1.5 << false << 0 << "Volume 150 %";
        QTest::newRow("silent") << 1.0 << 0.0 << false << 0 << "Volume 0 %: in silenzio";
        QTest::newRow("end after this") << 1.0 << 1.0 << true << 0 << "Fine dopo questo articolo";
        QTest::newRow("end in 30") << 1.0 << 1.0 << false << 30 << "Fine tra 30 minuti";
        QTest::newRow("all at once") << 2.0 << 0.8 << false << 15 << "Velocità 2× · Volume 80 % · Fine tra 15 minuti";
    }

    void whatItShows()
    {
        QFETCH(double, speed);
        QFETCH(double, volume);
        QFETCH(bool, endAfter);
        QFETCH(int, endInMinutes);
        QFETCH(QString, line);

        ReadingWindow w;
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        const QMap<QString, QRect> before = places(w);
        QCOMPARE(shown(w), QString());
        w.window->setSpeed(speed);
        w.window->transport().setVolume(volume);
        if (endAfter)
            w.window->transport().setEndAfterThis(true);
        if (endInMinutes)
            w.window->transport().endIn(endInMinutes);
        QCOMPARE(shown(w), line);
        QCOMPARE(places(w), before);  // nothing else moved or changed size
        if (line.isEmpty())
            return;

        // Over the page's bottom right corner, clear of its scroll bar and of the progress bar;
        // the mouse goes through it to the page.
        StateLine* l = lineOf(w);
        const QRect page = w.ui()->WebBrowser1->geometry();
        QCOMPARE(l->parentWidget(), w.ui()->WebBrowser1->parentWidget());
        QVERIFY2(page.contains(l->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(l->x()).arg(l->y())
                                                               .arg(l->width()).arg(l->height())));
        QVERIFY(l->geometry().right() <= page.right() - 15);
        QVERIFY(l->geometry().bottom() >= page.bottom() - 4);
        QVERIFY(l->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(l->focusPolicy(), Qt::NoFocus);

        // Back to the defaults, the line goes.
        w.window->setSpeed(1.0);
        w.window->transport().setVolume(1.0);
        w.window->transport().endNone();
        QCOMPARE(shown(w), QString());
    }

    // The list of the page's titles lies over the page's right: the line stays in sight beside it,
    // and goes back to the corner once it closes.
    void staysInSightBesideTheTitles()
    {
        ReadingWindow w;
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        w.window->setSpeed(1.25);
        StateLine* l = lineOf(w);
        const QRect corner = l->geometry();
        auto* titles = w.window->findChild<TPageTitles*>(QStringLiteral("PageTitles"));
        QVERIFY(titles);
        QTest::keyClick(w.window.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(titles->isVisible());
        QVERIFY(!l->isHidden());
        QCOMPARE(shown(w), QStringLiteral("Velocità 1,25×"));
        QVERIFY(!l->geometry().intersects(titles->geometry()));
        QVERIFY(l->geometry().right() < titles->geometry().left());
        QCOMPARE(l->geometry().bottom(), corner.bottom());
        titles->close();
        QTRY_VERIFY(!titles->isVisible());
        QCOMPARE(l->geometry(), corner);
    }

    // The minutes left of a timed end, once a minute, down to the pause; then the line goes.
    void minutesCountDown()
    {
        ReadingWindow w;
        w.window->transport().setMinuteMs(600);
        w.window->transport().endIn(3);
        QCOMPARE(shown(w), QStringLiteral("Fine tra 3 minuti"));
        QTRY_COMPARE_WITH_TIMEOUT(shown(w), QStringLiteral("Fine tra 2 minuti"), 1500);
        QTRY_COMPARE_WITH_TIMEOUT(shown(w), QStringLiteral("Fine tra 1 minuto"), 1500);
        QTRY_COMPARE_WITH_TIMEOUT(shown(w), QString(), 3000);
        QCOMPARE(w.window->transport().endsInMinutes(), 0);
    }

    // Ctrl+I shows for a few seconds what it says; what it says ends with the settings.
    void whereKeyShowsWhatItSays()
    {
        ReadingWindow w;
        ShownNotifications notes(w.window.get());
        w.fill({QStringLiteral("g/a.mp3")});
        w.window->setSpeed(1.25);
        auto* where = w.window->findChild<QShortcut*>(QStringLiteral("whereKey"));
        QVERIFY(where);
        notes.forgetWhatWasSaid();  // the pick and the speed
        Q_EMIT where->activated();
        const QString sentence = QStringLiteral("Fermo; 1 di 10 nella PlayList; velocità 1,25×");
        QCOMPARE(shown(w), sentence);
        QCOMPARE(w.window->readingState(), sentence);
        QCOMPARE(notes.take(1, ShownNotifications::kBurstMs), QStringList{sentence});
        w.window->transport().setVolume(0.5);  // a change meanwhile waits for the sentence's time
        QCOMPARE(shown(w), sentence);
        QTRY_COMPARE_WITH_TIMEOUT(shown(w), QStringLiteral("Velocità 1,25× · Volume 50 %"), StateLine::kShownSentenceMs + 2000);
    }

    // A settings file that starts the reading silent says so on stderr, and the line shows it.
    void silentStartIsSaid()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("tellora-brevilo.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("volume"), QStringLiteral("-5"));
        settings.sync();
        ReadingWindow w;
        LogCapture log("tellora.shell");
        w.window->transport().keepVolumeIn(settings);
        QCOMPARE(w.window->transport().volume(), 0.0);
        QCOMPARE(shown(w), QStringLiteral("Volume 0 %: in silenzio"));
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).contains(QStringLiteral("volume=-5 is below 0: 0 (silent) is used instead")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QStringLiteral("The volume is 0")) && lines.at(1).contains(QStringLiteral("Ctrl+Up")),
                 qPrintable(lines.at(1)));
    }

    // A reading's ticks move the bar and the percentage; the line is not repainted by them. (What
    // the page under it draws does repaint it: it lies over the page.)
    void progressTicksLeaveItAlone()
    {
        ReadingWindow w;
        QSignalSpy pageLoaded(w.ui()->WebBrowser1->view(), &QWebEngineView::loadFinished);
        w.engine->setDefaultLength(60000);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QVERIFY(pageLoaded.count() > 0 || pageLoaded.wait(15000));  // the page (an error page) stands still
        w.window->setSpeed(1.5);
        w.fill({QStringLiteral("g/a.mp3")});
        w.ui()->btMCILeggi->click();
        QTest::qWait(500);  // the line's first paint, and the page's last
        PaintedRegion counter(lineOf(w));
        const QString before = w.ui()->Label1->text();
        for (int i = 1; i <= 20; ++i) {
            w.engine->setPosition(i * 1000);
            w.tick();
            QTest::qWait(35);
        }
        QVERIFY(w.ui()->Label1->text() != before);  // the display moved
        QCOMPARE(counter.paints, 0);
        w.window->transport().setVolume(0.5);  // and a change of its own does repaint it
        QTRY_VERIFY(counter.paints > 0);
    }
};

TELLORA_TEST_MAIN(TestStateLine)
#include "test_state_line.moc"
