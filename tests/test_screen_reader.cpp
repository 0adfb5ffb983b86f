// What a screen reader hears, read where Orca reads it: over AT-SPI, on a private session bus and
// a private X server. A pick, an article starting and the end of the reading are announced as
// name changes, and the playlist's entries are in the tree.

#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"
#include "ui_TFPlayListB.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {
// Up, with the accessibility bridge on, before the application connects to a display.
XvfbDisplay xvfb;
const bool xvfbStarted = [] {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return xvfb.start();
}();
}  // namespace

class TestScreenReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!XvfbDisplay::toolsPresent())
            QSKIP("SKIP: Xvfb is not installed");
        QVERIFY2(xvfbStarted, "Xvfb did not start");
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "runs on a private session bus (dbus-run-session)");
    }

    void announcementsReachAtSpi();
    void progressToldAtMostOnceASecond();
};

namespace {
// What reached the accessibility bridge from the progress bar and its label.
struct ProgressEvents {
    QObject* bar = nullptr;
    QObject* label = nullptr;
    int count = 0;
};
ProgressEvents progressEvents;
void recordProgressEvent(QAccessibleEvent* event)
{
    QObject* o = event->object();
    if (o && (o == progressEvents.bar || o == progressEvents.label))
        ++progressEvents.count;
}
}  // namespace

// The bar and the percentage move every 30 ms for the eye; the bridge hears of them at most once
// a second (a screen reader reads the place when it asks).
void TestScreenReader::progressToldAtMostOnceASecond()
{
    // A screen reader says it is there: the bridge then connects (as it did above for the listener).
    QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().call(enable);
    // Installed before the window: the window's own handler hands on to this one what it lets through.
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&recordProgressEvent);
    {
        ReadingWindow w;
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);  // the bridge reached the accessibility bus
        progressEvents = {w.ui()->ScrollBar1, w.ui()->Label1, 0};
        w.fill({QStringLiteral("vocevalbrina/art01.mp3")});
        w.engine->setDefaultLength(600000);
        w.ui()->btMCILeggi->click();
        QTRY_VERIFY(w.window->Timer1->isActive());

        QStringList shown;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3500) {
            w.engine->setPosition(clock.elapsed() * 20);  // a new percentage on every tick
            QTest::qWait(30);
            if (shown.isEmpty() || shown.last() != w.ui()->Label1->text())
                shown << w.ui()->Label1->text();
        }
        QVERIFY2(shown.size() > 50, qPrintable(QString::number(shown.size())));  // the eye saw it move
        QVERIFY2(progressEvents.count >= 2 && progressEvents.count <= 4,
                 qPrintable(QStringLiteral("%1 events in 3.5 s").arg(progressEvents.count)));
        progressEvents = {};
    }
    QAccessible::installUpdateHandler(before);
}

void TestScreenReader::announcementsReachAtSpi()
{
    ReadingWindow w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));

    QProcess listener;
    listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(TELLORA_TEST_SOURCE_DIR "/support/atspi_listen.py"),
                    QCoreApplication::applicationName(), QStringLiteral("Lettura finita"), QStringLiteral("120")});
    QVERIFY(listener.waitForStarted());
    QByteArray output;
    auto lines = [&] {
        output += listener.readAllStandardOutput();
        QList<QJsonObject> objects;
        for (const QByteArray& line : output.split('\n'))
            if (!line.isEmpty())
                objects << QJsonDocument::fromJson(line).object();
        return objects;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!lines().isEmpty() && lines().first().value(QStringLiteral("ready")).toBool(), 30000);
    QTest::qWait(1000);  // the bridge learns that someone listens

    // What the listener has heard so far: the announcements, the playlist's changes, the lists.
    struct Heard {
        QStringList said;
        QStringList playlistChanges;
        QJsonObject lists;
    };
    auto heard = [&] {
        Heard h;
        for (const QJsonObject& o : lines()) {
            if (o.contains(QStringLiteral("lists")))
                h.lists = o.value(QStringLiteral("lists")).toObject();
            const QString event = o.value(QStringLiteral("event")).toString();
            // What a screen reader speaks: a notification that becomes showing.
            if (event == QLatin1String("object:state-changed:showing")
                && o.value(QStringLiteral("role")).toString() == QLatin1String("notification"))
                h.said << o.value(QStringLiteral("name")).toString();
            if (event.startsWith(QLatin1String("object:children-changed"))
                && o.value(QStringLiteral("name")) == QLatin1String("PlayList"))
                h.playlistChanges << event;
        }
        return h;
    };

    // Two picks, the reading of both, its end; each step once the one before has been heard (the
    // listener reads the name when the event reaches it, and a quicker step would have changed it).
    const QStringList expected{QStringLiteral("Scelto vocevalbrina/art01.mp3: 1 di 10 nella PlayList"),
                               QStringLiteral("Scelto vocevalbrina/art02.mp3: 2 di 10 nella PlayList"),
                               QStringLiteral("Articolo 1 di 2: vocevalbrina/art01.mp3"),
                               QStringLiteral("Articolo 2 di 2: vocevalbrina/art02.mp3"),
                               QStringLiteral("Lettura finita")};
    const std::function<void()> steps[] = {
        [&] { w.fill({QStringLiteral("vocevalbrina/art01.mp3")}); },
        [&] { w.fill({QStringLiteral("vocevalbrina/art02.mp3")}); },
        [&] { w.ui()->btMCILeggi->click(); },
        [&] { w.finishAndTick(); },
        [&] { w.finishAndTick(); },
    };
    // The playlist's own news reaches a listener only once the application's bridge has learnt
    // that someone listens to it, which now and then comes after the listener says it is ready:
    // the first entry goes and comes again until its arrival is heard (it is said once: the same
    // pick said again in a row is not news). A list that does not tell of its new entries is
    // never heard, and fails here.
    const QString added = QStringLiteral("object:children-changed:add");
    bool told = false;
    // A loaded machine (the sanitizers' build beside other tests) has been seen to need more than
    // six rounds of three seconds.
    for (int tries = 0; tries < 8 && !told; ++tries) {
        if (tries > 0)
            delete w.ui()->ListBox1->takeItem(0);
        steps[0]();
        told = QTest::qWaitFor([&] { return heard().playlistChanges.contains(added); }, 5000);
    }
    QVERIFY2(told, "the listener heard of no new entry of the playlist");
    QTRY_COMPARE_WITH_TIMEOUT(heard().said, expected.mid(0, 1), 10000);
    const qsizetype toldBefore = heard().playlistChanges.size();
    for (int i = 1; i < 5; ++i) {
        steps[i]();
        QTRY_COMPARE_WITH_TIMEOUT(heard().said, expected.mid(0, i + 1), 10000);
    }
    w.finishAndTick();  // a later tick says nothing more

    QTRY_VERIFY_WITH_TIMEOUT(listener.state() == QProcess::NotRunning, 60000);
    const Heard h = heard();
    QCOMPARE(h.said, expected);
    // Once heard, each new entry is: the second pick's, and nothing else of the list's.
    QCOMPARE(h.playlistChanges.mid(toldBefore), QStringList{added});
    QCOMPARE(h.lists.value(QStringLiteral("PlayList")).toVariant().toStringList(),
             (QStringList{QStringLiteral("vocevalbrina/art01.mp3"), QStringLiteral("vocevalbrina/art02.mp3")}));
}

TELLORA_TEST_MAIN(TestScreenReader)
#include "test_screen_reader.moc"
