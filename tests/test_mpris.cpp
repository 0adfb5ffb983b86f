// The MPRIS2 service, driven over a real session bus (CTest runs this under dbus-run-session)
// from a second connection, as a desktop's media controls would.
#include "shell/MprisPlayer.h"
#include "shell/SharedState.h"
#include "shell/Transport.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <memory>

namespace {
// The list entries the cases read. A case refers to them by index, and metadataOfTheArticleRead()
// expects the same text back as the track title, so their order and spelling count.
const QStringList kThree = {QStringLiteral("corriere/uno.mp3"), QStringLiteral("stampa/due.mp3"),
                            QStringLiteral("stampa/tre.mp3")};
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");

// Where a case starts from, reached by pressing the window's own buttons: after the end of the
// last of the three (Ended); the second clicked in the list while idle (Alone), then paused with
// the reading key (AlonePaused); the Open of the second failed as "Suc" moved on to it, the site
// answering again afterwards (OpenFailed).
enum Start { Idle, Reading0, Reading1, Paused0, ReadingLast, Empty, Ended, Alone, AlonePaused, OpenFailed };
}  // namespace

// Collects the PropertiesChanged signals of the player interface, and its Seeked signals.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
    void clear()
    {
        changes.clear();
        seeks.clear();
    }
    // Whether a change of `property` to `value` was announced (for Metadata: its title).
    bool announced(const QString& property, const QVariant& value) const
    {
        for (const QVariantMap& change : changes) {
            if (!change.contains(property))
                continue;
            QVariant v = change.value(property);
            if (property == QLatin1String("Metadata"))
                v = qdbus_cast<QVariantMap>(v).value(QStringLiteral("xesam:title"));
            if (v == value || (v.canConvert<double>() && value.canConvert<double>() && v.toDouble() == value.toDouble()))
                return true;
        }
        return false;
    }
public Q_SLOTS:
    void changed(const QString& interface, const QVariantMap& props, const QStringList&)
    {
        if (interface == kPlayer)
            changes << props;
    }
    void seeked(qlonglong positionUs) { seeks << positionUs; }
};

class TestMpris : public QObject {
    Q_OBJECT

private:
    // Must outlive `mpris`, which is built on this window; cleanup() destroys the two in that
    // order.
    std::unique_ptr<ReadingWindow> w;
    // Owned by the test: created in init(), deleted in cleanup().
    MprisPlayer* mpris = nullptr;
    ChangeRecorder recorder;
    // QDBusConnection has no default constructor, so this starts with a placeholder name and gets
    // the real connection in initTestCase().
    QDBusConnection client{QString()};

    // Waits for the answer; QTRY_* cannot return a value, so the reply goes out through `reply`.
    void callInto(QDBusMessage* reply, const QString& interface, const QString& method, const QVariantList& args)
    {
        // Addressed to the name the service really took, which is not the plain MPRIS name when
        // another copy already holds that.
        QDBusMessage m = QDBusMessage::createMethodCall(mpris->serviceName(), MprisPlayer::kObjectPath,
                                                        interface, method);
        m.setArguments(args);
        // A blocking call would stop the very loop the service needs to answer, and end in a
        // timeout.
        QDBusPendingCall pending = client.asyncCall(m);
        // The service answers from this thread's event loop: wait by running it.
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 10000);
        // One more turn of the loop, so that events already queued when the answer came in are
        // handled before the caller looks at their effects.
        QCoreApplication::processEvents();
        *reply = pending.reply();
    }

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args = {})
    {
        // A timeout in callInto() returns from that function only: the failure is recorded, and
        // this reply stays an invalid message.
        QDBusMessage reply;
        callInto(&reply, interface, method, args);
        return reply;
    }

    QVariant property(const QString& interface, const QString& name)
    {
        // Properties.Get wraps its value in a D-Bus variant, hence the two steps to unwrap it
        // below. An error reply or no answer at all gives an invalid QVariant.
        const QDBusMessage reply = call(kProps, QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    void reach(Start start)
    {
        Ui::TFPlayListB* u = w->ui();
        if (start != Empty)
            w->fill(start == ReadingLast ? QStringList{kThree.first()} : kThree);
        if (start == Ended)
            PlayIndex = 2;
        if (start == Reading0 || start == Reading1 || start == Paused0 || start == ReadingLast || start == Ended
            || start == OpenFailed)
            u->btMCILeggi->click();
        if (start == Reading1)
            u->BitBSucc->click();
        if (start == Paused0)
            u->PausaLeggi->click();
        if (start == Ended)
            w->finishAndTick();
        if (start == Alone || start == AlonePaused) {
            u->ListBox1->setCurrentRow(1);
            w->window->runHandler([this] { w->window->ListBox1Click(w->ui()->ListBox1); });
        }
        if (start == AlonePaused)
            w->window->runHandler([this] { w->window->transport().playPause(); });
        if (start == OpenFailed) {
            const QString second = ReadingWindow::address(kThree[1]);
            w->engine->failOpen(second, QStringLiteral("Cannot open due: away"));
            u->BitBSucc->click();
            QCOMPARE(w->errors.shown.size(), 1);
            w->errors.shown.clear();
            w->engine->stopFailing(second);
        }
        w->engine->clearCalls();
        mpris->refresh();
        // A round trip: whatever was announced before it has arrived by its end.
        property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity"));
        recorder.clear();
    }

    // The shortcut `name` of the window, fired as its key does.
    void press(const char* name)
    {
        auto* key = w->window->findChild<QShortcut*>(QLatin1String(name));
        QVERIFY2(key, name);
        Q_EMIT key->activated();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus: run under dbus-run-session");
        // A named connection of its own has its own address on the bus, so calls and signals
        // really travel through the bus daemon instead of being short-circuited inside the
        // service's connection.
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
        QVERIFY(client.isConnected());
    }

    void init()
    {
        w = std::make_unique<ReadingWindow>();
        w->engine->setDefaultLength(3000);
        mpris = new MprisPlayer(*w->window);
        QVERIFY(mpris->isRegistered());
        QCOMPARE(mpris->serviceName(), MprisPlayer::kServiceName);
        recorder.clear();
        QVERIFY(client.connect(mpris->serviceName(), MprisPlayer::kObjectPath, kProps,
                               QStringLiteral("PropertiesChanged"), &recorder,
                               SLOT(changed(QString, QVariantMap, QStringList))));
        QVERIFY(client.connect(mpris->serviceName(), MprisPlayer::kObjectPath, kPlayer, QStringLiteral("Seeked"),
                               &recorder, SLOT(seeked(qlonglong))));
    }

    void cleanup()
    {
        if (mpris) {
            client.disconnect(mpris->serviceName(), MprisPlayer::kObjectPath, kProps,
                              QStringLiteral("PropertiesChanged"), &recorder,
                              SLOT(changed(QString, QVariantMap, QStringList)));
            client.disconnect(mpris->serviceName(), MprisPlayer::kObjectPath, kPlayer, QStringLiteral("Seeked"),
                              &recorder, SLOT(seeked(qlonglong)));
            delete mpris;
            mpris = nullptr;
        }
        w.reset();
    }

    // One command, what the player was told (the handler a click would have run), and what the
    // desktop sees afterwards.
    void commands_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("article");  // NStrLink afterwards
        QTest::addColumn<bool>("canGoNext");
        QTest::addColumn<bool>("canGoPrevious");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<qlonglong>("seeked");  // the Seeked signal's position (µs), -1 none

        const QString a0 = ReadingWindow::address(kThree[0]);
        const QString a1 = ReadingWindow::address(kThree[1]);
        const QStringList none;
        const QStringList openFirst{"open " + a0, "play"};
        // clang-format off
        QTest::newRow("PlayPause idle: Leggi tutto")     << int(Idle)     << "PlayPause" << QVariantList() << openFirst               << "Playing" << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("PlayPause reading: Pausa/Leggi")  << int(Reading0) << "PlayPause" << QVariantList() << QStringList{"pause"}    << "Paused"  << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("PlayPause paused: Pausa/Leggi")   << int(Paused0)  << "PlayPause" << QVariantList() << QStringList{"resume"}   << "Playing" << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("PlayPause empty list")            << int(Empty)    << "PlayPause" << QVariantList() << none                    << "Stopped" << "0" << false << false << none << qlonglong(-1);
        QTest::newRow("Play idle: Leggi tutto")          << int(Idle)     << "Play"      << QVariantList() << openFirst               << "Playing" << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("Play playing: nothing")           << int(Reading0) << "Play"      << QVariantList() << none                    << "Playing" << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("Play paused: Pausa/Leggi")        << int(Paused0)  << "Play"      << QVariantList() << QStringList{"resume"}   << "Playing" << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("Pause playing: Pausa/Leggi")      << int(Reading0) << "Pause"     << QVariantList() << QStringList{"pause"}    << "Paused"  << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("Pause paused: nothing")           << int(Paused0)  << "Pause"     << QVariantList() << none                    << "Paused"  << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("Pause idle: nothing")             << int(Idle)     << "Pause"     << QVariantList() << none                    << "Stopped" << "0" << true  << false << none << qlonglong(-1);
        QTest::newRow("Stop reading: pauses, list kept") << int(Reading0) << "Stop"      << QVariantList() << QStringList{"pause"}    << "Paused"  << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("Next: Suc")                       << int(Reading0) << "Next"      << QVariantList() << QStringList{"close", "open " + a1, "play"} << "Playing" << "2" << true << true << none << qlonglong(-1);
        QTest::newRow("Next on the last: nothing")       << int(ReadingLast) << "Next"   << QVariantList() << none                    << "Playing" << "1" << false << false << none << qlonglong(-1);
        QTest::newRow("Previous: Prec")                  << int(Reading1) << "Previous"  << QVariantList() << QStringList{"close", "open " + a0, "play"} << "Playing" << "1" << true << false << none << qlonglong(-1);
        QTest::newRow("Previous on the first: nothing")  << int(Reading0) << "Previous"  << QVariantList() << none                    << "Playing" << "1" << true  << false << none << qlonglong(-1);
        QTest::newRow("Seek +0.5 s: plays on from there") << int(Reading0) << "Seek"     << QVariantList{qlonglong(500000)} << QStringList{"seek 500"} << "Playing" << "1" << true << false << none << qlonglong(500000);
        QTest::newRow("Seek while paused stays paused")  << int(Paused0)  << "Seek"      << QVariantList{qlonglong(-500000)} << QStringList{"seek 0"} << "Paused" << "1" << true << false << none << qlonglong(0);
        QTest::newRow("Seek, nothing open: nothing, no box") << int(Idle) << "Seek"      << QVariantList{qlonglong(500000)} << none << "Stopped" << "0" << true << false << none << qlonglong(-1);
        QTest::newRow("Seek after StopCancTutto: nothing") << int(Empty)  << "Seek"      << QVariantList{qlonglong(-500000)} << none << "Stopped" << "0" << false << false << none << qlonglong(-1);
        QTest::newRow("SetPosition: seek there")         << int(Reading0) << "SetPosition" << QVariantList{"current", qlonglong(700000)} << QStringList{"seek 700"} << "Playing" << "1" << true << false << none << qlonglong(700000);
        QTest::newRow("SetPosition while paused")        << int(Paused0)  << "SetPosition" << QVariantList{"current", qlonglong(700000)} << QStringList{"seek 700"} << "Paused" << "1" << true << false << none << qlonglong(700000);
        QTest::newRow("SetPosition, other track")        << int(Reading0) << "SetPosition" << QVariantList{"other", qlonglong(700000)} << none << "Playing" << "1" << true << false << none << qlonglong(-1);
        QTest::newRow("SetPosition at the end: on to the next") << int(Reading0) << "SetPosition" << QVariantList{"current", qlonglong(3000000)} << QStringList{"seek 3000", "stop", "close", "open " + a1, "play"} << "Playing" << "2" << true << true << none << qlonglong(3000000);
        QTest::newRow("SetPosition past the end")        << int(Reading0) << "SetPosition" << QVariantList{"current", qlonglong(3000001)} << none << "Playing" << "1" << true << false << none << qlonglong(-1);
        // An entry clicked in the list while idle: the pause key and MPRIS pause and resume what
        // is heard ("Pausa/Leggi" itself leaves it alone).
        QTest::newRow("PlayPause alone: pauses it")      << int(Alone)    << "PlayPause" << QVariantList() << QStringList{"pause"}    << "Paused"  << "0" << true << false << none << qlonglong(-1);
        QTest::newRow("PlayPause alone paused: resumes") << int(AlonePaused) << "PlayPause" << QVariantList() << QStringList{"resume"} << "Playing" << "0" << true << false << none << qlonglong(-1);
        QTest::newRow("Play alone: nothing")             << int(Alone)    << "Play"      << QVariantList() << none                    << "Playing" << "0" << true  << false << none << qlonglong(-1);
        QTest::newRow("Play alone paused: resumes")      << int(AlonePaused) << "Play"   << QVariantList() << QStringList{"resume"}   << "Playing" << "0" << true  << false << none << qlonglong(-1);
        QTest::newRow("Pause alone: pauses it")          << int(Alone)    << "Pause"     << QVariantList() << QStringList{"pause"}    << "Paused"  << "0" << true  << false << none << qlonglong(-1);
        QTest::newRow("Pause alone paused: nothing")     << int(AlonePaused) << "Pause"  << QVariantList() << none                    << "Paused"  << "0" << true  << false << none << qlonglong(-1);
        QTest::newRow("Stop alone: pauses it")           << int(Alone)    << "Stop"      << QVariantList() << QStringList{"pause"}    << "Paused"  << "0" << true  << false << none << qlonglong(-1);
        QTest::newRow("Seek alone")                      << int(Alone)    << "Seek"      << QVariantList{qlonglong(500000)} << QStringList{"seek 500"} << "Playing" << "0" << true << false << none << qlonglong(500000);
        // After the end: "Leggi tutto" has nothing left to read; only "Prec" goes back.
        QTest::newRow("Play after the end: nothing")     << int(Ended)    << "Play"      << QVariantList() << none                    << "Stopped" << "3" << false << true  << none << qlonglong(-1);
        QTest::newRow("PlayPause after the end: nothing") << int(Ended)   << "PlayPause" << QVariantList() << none                    << "Stopped" << "3" << false << true  << none << qlonglong(-1);
        QTest::newRow("Pause after the end: nothing")    << int(Ended)    << "Pause"     << QVariantList() << none                    << "Stopped" << "3" << false << true  << none << qlonglong(-1);
        QTest::newRow("Seek after the end: nothing")     << int(Ended)    << "Seek"      << QVariantList{qlonglong(-500000)} << none   << "Stopped" << "3" << false << true  << none << qlonglong(-1);
        QTest::newRow("Previous after the end: Prec")    << int(Ended)    << "Previous"  << QVariantList() << QStringList{"close", "open " + a1, "play"} << "Playing" << "2" << true << true << none << qlonglong(-1);
        // The Open of an article failed as the reading moved on to it: Play tries it again.
        QTest::newRow("Play, its Open failed: again")    << int(OpenFailed) << "Play"    << QVariantList() << QStringList{"open " + a1, "play"} << "Playing" << "2" << true << true << none << qlonglong(-1);
        QTest::newRow("Pause, its Open failed: nothing") << int(OpenFailed) << "Pause"   << QVariantList() << none                    << "Stopped" << "2" << true  << true  << none << qlonglong(-1);
        // clang-format on
    }

    void commands()
    {
        QFETCH(int, start);
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);
        QFETCH(QString, article);
        QFETCH(bool, canGoNext);
        QFETCH(bool, canGoPrevious);
        QFETCH(QStringList, errors);
        QFETCH(qlonglong, seeked);

        reach(Start(start));
        const QString statusBefore = mpris->playbackStatus();
        // What the desktop is told it can do, before the command.
        const bool canPlay = property(kPlayer, QStringLiteral("CanPlay")).toBool();
        const bool canPause = property(kPlayer, QStringLiteral("CanPause")).toBool();
        const bool canSeek = property(kPlayer, QStringLiteral("CanSeek")).toBool();
        const bool couldGoNext = property(kPlayer, QStringLiteral("CanGoNext")).toBool();
        const bool couldGoPrevious = property(kPlayer, QStringLiteral("CanGoPrevious")).toBool();
        const QString articleBefore = w->ui()->NStrLink->text();
        if (method == QLatin1String("SetPosition")) {
            const QVariantMap meta = mpris->metadata();
            const QDBusObjectPath current = meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
            args[0] = QVariant::fromValue(args[0].toString() == QLatin1String("current")
                                              ? current
                                              : QDBusObjectPath(QStringLiteral("/some/other/track")));
        }

        const QDBusMessage reply = call(kPlayer, method, args);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);

        // At its end the article ends for the reading at the next tick.
        const auto told = [&] {
            QStringList told = w->engine->calls();
            if (start == Ended)
                told.removeAll(QStringLiteral("stop"));  // every tick after the end stops the player again
            return told;
        };
        QTRY_COMPARE(told(), calls);
        QCOMPARE(w->ui()->NStrLink->text(), article);
        QCOMPARE(w->errors.shown, errors);
        QCOMPARE(w->ui()->ListBox1->count(), start == Empty ? 0 : (start == ReadingLast ? 1 : 3));
        QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), status);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), canGoNext);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoPrevious")).toBool(), canGoPrevious);
        // Each Can* said what its command then did: Play leaves it playing, Pause paused, a seek
        // moves the place, Next and Previous go to another article.
        if (method == QLatin1String("Play"))
            QCOMPARE(canPlay, status == QLatin1String("Playing"));
        if (method == QLatin1String("Pause") || method == QLatin1String("Stop"))
            QCOMPARE(canPause, status == QLatin1String("Paused"));
        if (method == QLatin1String("Seek"))
            QCOMPARE(canSeek, !calls.filter(QStringLiteral("seek")).isEmpty());
        if (method == QLatin1String("Next"))
            QCOMPARE(couldGoNext, article != articleBefore);
        if (method == QLatin1String("Previous"))
            QCOMPARE(couldGoPrevious, article != articleBefore);
        if (status != statusBefore) {
            auto announced = [&] {
                for (const QVariantMap& change : recorder.changes)
                    if (change.value(QStringLiteral("PlaybackStatus")).toString() == status)
                        return true;
                return false;
            };
            QTRY_VERIFY(announced());
        }
        // The desktop hears of a jump in the place, and of nothing else as one.
        if (seeked >= 0)
            QTRY_COMPARE(recorder.seeks, QList<qlonglong>{seeked});
        property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity"));  // a round trip
        QCOMPARE(recorder.seeks, seeked >= 0 ? QList<qlonglong>{seeked} : QList<qlonglong>());
    }

    // Every key and button of the window that changes the volume, the place, the state or the
    // article is heard of on the bus, as the desktop's controls would have it: the property's new
    // value in PropertiesChanged, a jump in the place as Seeked. A key that cannot act says nothing.
    void windowControlsAreAnnounced_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<qlonglong>("at");      // the position the article stands at first (ms)
        QTest::addColumn<QString>("control");   // a shortcut's name, a button's, or "bar" (a step on the bar)
        QTest::addColumn<QString>("changed");   // the property announced, "" none
        QTest::addColumn<QVariant>("value");    // its new value (for Metadata, the title)
        QTest::addColumn<qlonglong>("seeked");  // the Seeked signal's position (µs), -1 none
        // clang-format off
        QTest::newRow("Ctrl+Up, idle")             << int(Idle)     << qlonglong(0)     << "louderKey"   << "Volume" << QVariant(1.1) << qlonglong(-1);
        QTest::newRow("Ctrl+Down, reading")        << int(Reading0) << qlonglong(15000) << "softerKey"   << "Volume" << QVariant(0.9) << qlonglong(-1);
        QTest::newRow("Ctrl+Up, paused")           << int(Paused0)  << qlonglong(15000) << "louderKey"   << "Volume" << QVariant(1.1) << qlonglong(-1);
        QTest::newRow("Alt+Left, reading")         << int(Reading0) << qlonglong(15000) << "backKey"     << ""       << QVariant()    << qlonglong(5000000);
        QTest::newRow("Alt+Right, reading")        << int(Reading0) << qlonglong(15000) << "forwardKey"  << ""       << QVariant()    << qlonglong(25000000);
        QTest::newRow("Alt+Left, paused")          << int(Paused0)  << qlonglong(5000)  << "backKey"     << ""       << QVariant()    << qlonglong(0);
        QTest::newRow("Alt+Right, paused")         << int(Paused0)  << qlonglong(5000)  << "forwardKey"  << ""       << QVariant()    << qlonglong(15000000);
        QTest::newRow("Alt+Left, idle: nothing")   << int(Idle)     << qlonglong(0)     << "backKey"     << ""       << QVariant()    << qlonglong(-1);
        QTest::newRow("a step on the bar")         << int(Reading0) << qlonglong(15000) << "bar"         << ""       << QVariant()    << qlonglong(15000000);
        QTest::newRow("Leggi tutto")               << int(Idle)     << qlonglong(0)    << "btMCILeggi"  << "PlaybackStatus" << QVariant("Playing") << qlonglong(-1);
        QTest::newRow("Pausa/Leggi, reading")      << int(Reading0) << qlonglong(15000) << "PausaLeggi"  << "PlaybackStatus" << QVariant("Paused")  << qlonglong(-1);
        QTest::newRow("Pausa/Leggi, paused")       << int(Paused0)  << qlonglong(15000) << "PausaLeggi"  << "PlaybackStatus" << QVariant("Playing") << qlonglong(-1);
        QTest::newRow("Ctrl+Space, reading")       << int(Reading0) << qlonglong(15000) << "readKey"     << "PlaybackStatus" << QVariant("Paused")  << qlonglong(-1);
        QTest::newRow("Ctrl+Space, idle")          << int(Idle)     << qlonglong(0)    << "readKey"     << "PlaybackStatus" << QVariant("Playing") << qlonglong(-1);
        QTest::newRow("StopCancTutto, reading")    << int(Reading0) << qlonglong(15000) << "btMCIStop"   << "PlaybackStatus" << QVariant("Stopped") << qlonglong(-1);
        QTest::newRow("Suc, reading")              << int(Reading0) << qlonglong(15000) << "BitBSucc"    << "Metadata" << QVariant(kThree[1]) << qlonglong(-1);
        QTest::newRow("Prec, reading the second")  << int(Reading1) << qlonglong(15000) << "BitBPrec"    << "Metadata" << QVariant(kThree[0]) << qlonglong(-1);
        QTest::newRow("Ctrl+Delete, reading")      << int(Reading0) << qlonglong(15000) << "takeOutKey"  << "Metadata" << QVariant(kThree[1]) << qlonglong(-1);
        QTest::newRow("Ctrl++, reading")           << int(Reading0) << qlonglong(15000) << "fasterKey"   << "Rate"   << QVariant(1.25) << qlonglong(-1);
        QTest::newRow("Ctrl+-, idle")              << int(Idle)     << qlonglong(0)    << "slowerKey"   << "Rate"   << QVariant(0.75) << qlonglong(-1);
        // clang-format on
    }

    void windowControlsAreAnnounced()
    {
        QFETCH(int, start);
        QFETCH(qlonglong, at);
        QFETCH(QString, control);
        QFETCH(QString, changed);
        QFETCH(QVariant, value);
        QFETCH(qlonglong, seeked);

        w->engine->setDefaultLength(30000);  // 10 s back and on stay inside
        reach(Start(start));
        if (at > 0) {
            w->engine->setPosition(at);
            w->tick();
        }
        mpris->refresh();
        property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity"));
        recorder.clear();

        Ui::TFPlayListB* u = w->ui();
        if (control == QLatin1String("bar")) {
            u->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        } else if (auto* button = w->window->findChild<QPushButton*>(control)) {
            button->click();
        } else {
            press(qPrintable(control));
        }

        if (!changed.isEmpty())
            QTRY_VERIFY2(recorder.announced(changed, value), qPrintable(QStringLiteral("%1 changes: %2").arg(recorder.changes.size()).arg(
                QDebug::toString(recorder.changes))));
        if (seeked >= 0)
            QTRY_COMPARE(recorder.seeks, QList<qlonglong>{seeked});
        QTest::qWait(300);  // anything more would have come by now
        property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity"));
        QCOMPARE(recorder.seeks, seeked >= 0 ? QList<qlonglong>{seeked} : QList<qlonglong>());
        if (changed.isEmpty() && seeked < 0)
            QCOMPARE(recorder.changes, QList<QVariantMap>());
        QVERIFY(w->errors.shown.isEmpty());
    }

    // Between two articles the reading still plays: while the next one's Open waits (after "Suc",
    // "Prec", or the end of an article), the desktop is told Playing, never Stopped, and may pause;
    // a Pause sent meanwhile waits its turn and pauses the article that Open brings.
    void betweenTwoArticles_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Next") << "Next";
        QTest::newRow("Previous") << "Previous";
        QTest::newRow("the article's end") << "end";
    }

    void betweenTwoArticles()
    {
        QFETCH(QString, how);
        reach(how == QLatin1String("Previous") ? Reading1 : Reading0);
        w->engine->holdOpens(true);
        if (how == QLatin1String("end"))
            w->finishAndTick();
        else
            call(kPlayer, how);
        QTRY_VERIFY(w->engine->openPending());
        mpris->refresh();
        QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QVERIFY(property(kPlayer, QStringLiteral("CanPause")).toBool());
        QVERIFY(property(kPlayer, QStringLiteral("CanPlay")).toBool());
        call(kPlayer, QStringLiteral("Pause"));
        QVERIFY(w->engine->calls().filter(QStringLiteral("pause")).isEmpty());
        w->engine->holdOpens(false);
        w->engine->completeOpen();
        QTRY_COMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        QCOMPARE(w->engine->calls().filter(QStringLiteral("pause")), QStringList{"pause"});
        QVERIFY(w->errors.shown.isEmpty());
        for (const QVariantMap& change : recorder.changes)
            QVERIFY2(change.value(QStringLiteral("PlaybackStatus")) != QStringLiteral("Stopped"), "Stopped between two articles");
    }

    // A write of Rate, while an article plays at 1: the speed in effect afterwards, what the
    // player was told, and what the desktop reads and hears back. Between the limits the nearest
    // speed the window offers; outside them the nearest limit; 0 pauses (as MPRIS asks) and keeps
    // the speed; backwards or not a number is ignored.
    void rateWrites_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("status");
        // clang-format off
        QTest::newRow("1.5")                  << 1.5   << 1.5  << QStringList{"rate 1.5"}  << "Playing";
        QTest::newRow("the maximum, 2")       << 2.0   << 2.0  << QStringList{"rate 2"}    << "Playing";
        QTest::newRow("the minimum, 0.75")    << 0.75  << 0.75 << QStringList{"rate 0.75"} << "Playing";
        QTest::newRow("1.4: nearest 1.5")     << 1.4   << 1.5  << QStringList{"rate 1.5"}  << "Playing";
        // 1 is already the speed in effect, so the engine is told nothing.
        QTest::newRow("1.1: nearest 1")       << 1.1   << 1.0  << QStringList()            << "Playing";
        QTest::newRow("3: above, the maximum") << 3.0  << 2.0  << QStringList{"rate 2"}    << "Playing";
        QTest::newRow("infinite: the maximum") << qInf() << 2.0 << QStringList{"rate 2"}   << "Playing";
        QTest::newRow("0.5: below, the minimum") << 0.5 << 0.75 << QStringList{"rate 0.75"} << "Playing";
        // The speed stays 1 and no "rate" call is made; only the status changes.
        QTest::newRow("0: pauses")            << 0.0   << 1.0  << QStringList{"pause"}     << "Paused";
        QTest::newRow("-1: ignored")          << -1.0  << 1.0  << QStringList()            << "Playing";
        // NaN compares false with both limits, so a range check alone would not catch it.
        QTest::newRow("NaN: ignored")         << qQNaN() << 1.0 << QStringList()           << "Playing";
        // clang-format on
    }

    void rateWrites()
    {
        QFETCH(double, written);
        QFETCH(double, rate);
        QFETCH(QStringList, calls);
        QFETCH(QString, status);

        reach(Reading0);
        QCOMPARE(property(kPlayer, QStringLiteral("MinimumRate")).toDouble(), 0.75);
        QCOMPARE(property(kPlayer, QStringLiteral("MaximumRate")).toDouble(), 2.0);
        QCOMPARE(property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);

        // Properties.Set takes its value as a D-Bus variant, hence the QDBusVariant inside the
        // QVariant.
        const QDBusMessage reply = call(kProps, QStringLiteral("Set"),
                                        {kPlayer, QStringLiteral("Rate"), QVariant::fromValue(QDBusVariant(written))});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(w->engine->calls(), calls);
        QCOMPARE(property(kPlayer, QStringLiteral("Rate")).toDouble(), rate);
        QCOMPARE(w->ui()->MediaPlayer1->rate(), rate);
        QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), status);
        QVERIFY(w->errors.shown.isEmpty());
        // Rows that end at 1 leave the speed as it was, so there is no Rate change to wait for.
        if (rate != 1.0) {
            auto announced = [&] {
                for (const QVariantMap& change : recorder.changes)
                    if (change.contains(QStringLiteral("Rate")))
                        return change.value(QStringLiteral("Rate")).toDouble() == rate;
                return false;
            };
            QTRY_VERIFY(announced());
        }

        // The window's own choice is announced too.
        recorder.changes.clear();
        // Always a speed other than the current one: choosing the same again would announce
        // nothing and the wait below would time out.
        w->window->setSpeed(rate == 1.75 ? 1.25 : 1.75);
        QTRY_VERIFY(!recorder.changes.isEmpty() && recorder.changes.last().contains(QStringLiteral("Rate")));
    }

    // Volume reads what the window's volume is and writes it, idle or reading: 0 to 1.5, what lies
    // beyond them the nearest of the two; the desktop hears of each change.
    void volumeWrites_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("volume");
        // clang-format off
        QTest::newRow("0.8, idle")           << int(Idle)     << 0.8  << 0.8;
        QTest::newRow("1.5, reading")        << int(Reading0) << 1.5  << 1.5;
        QTest::newRow("2: the most, 1.5")    << int(Reading0) << 2.0  << 1.5;
        QTest::newRow("-1: silence")         << int(Paused0)  << -1.0 << 0.0;
        QTest::newRow("0.33, nothing open")  << int(Empty)    << 0.33 << 0.33;
        // clang-format on
    }

    void volumeWrites()
    {
        QFETCH(int, start);
        QFETCH(double, written);
        QFETCH(double, volume);
        reach(Start(start));
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 1.0);
        const QDBusMessage reply = call(kProps, QStringLiteral("Set"),
                                        {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(written))});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), volume);
        QCOMPARE(w->window->transport().volume(), volume);
        QCOMPARE(w->ui()->MediaPlayer1->volume(), volume);
        QTRY_VERIFY(!recorder.changes.isEmpty() && recorder.changes.last().contains(QStringLiteral("Volume")));
        QVERIFY(w->errors.shown.isEmpty());
        QCOMPARE(w->engine->calls(), QStringList());  // nothing else was done
    }

    void metadataOfTheArticleRead()
    {
        reach(Idle);
        // With nothing read the property must still be a map on the wire, only an empty one. Qt
        // hands it over as a QDBusArgument, whose type can be checked without unpacking it.
        QCOMPARE(property(kPlayer, QStringLiteral("Metadata")).value<QDBusArgument>().currentType(),
                 QDBusArgument::MapType);
        QVERIFY(mpris->metadata().isEmpty());

        call(kPlayer, QStringLiteral("PlayPause"));
        QTRY_VERIFY(!recorder.changes.isEmpty());
        const QVariantMap announced = recorder.changes.last();
        QVERIFY(announced.contains(QStringLiteral("Metadata")));

        const QVariantMap meta = mpris->metadata();
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), kThree[0]);
        QCOMPARE(meta.value(QStringLiteral("xesam:url")).toString(), ReadingWindow::address(kThree[0]));
        // 3000 ms from init(), in microseconds.
        QCOMPARE(meta.value(QStringLiteral("mpris:length")).toLongLong(), 3000000LL);
        const QString firstId = meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
        // The application id turned into an object path: "a.b.C" would give "/a/b/C", with
        // "/track/" and the rest after it.
        const QString prefix = QLatin1Char('/') + QStringLiteral(TELLORA_APP_ID).replace(QLatin1Char('.'), QLatin1Char('/'));
        QVERIFY2(firstId.startsWith(prefix + QStringLiteral("/track/")), qPrintable(firstId));

        // Moves the engine without any announcement; the new position is seen because Position is
        // read when asked for.
        w->engine->setPosition(1500);
        QCOMPARE(property(kPlayer, QStringLiteral("Position")).toLongLong(), 1500000LL);

        // The next article is another track.
        call(kPlayer, QStringLiteral("Next"));
        const QVariantMap second = mpris->metadata();
        QCOMPARE(second.value(QStringLiteral("xesam:title")).toString(), kThree[1]);
        // A different id lets a SetPosition meant for the previous article be recognised and
        // ignored.
        QVERIFY(second.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path() != firstId);
    }

    // The track is called by the title its link showed, and while the next article is on its way
    // in (an Open that waits for the network) it is already that one: the desktop never sees an
    // empty track between two articles.
    void titlesAndNoEmptyTrackBetweenArticles()
    {
        const QStringList titles = {QStringLiteral("Tram nuovi per la linea due"), QStringLiteral("Il teatro compie cento anni")};
        for (int i = 0; i < 2; ++i)
            w->ui()->ListBox1->addItem(newPlaylistEntry(kThree[i], titles[i]));
        w->engine->holdOpens(true);
        mpris->refresh();
        recorder.changes.clear();

        call(kPlayer, QStringLiteral("PlayPause"));
        QTRY_VERIFY(w->engine->openPending());
        QVariantMap meta = mpris->metadata();
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), titles[0]);
        QCOMPARE(meta.value(QStringLiteral("xesam:url")).toString(), ReadingWindow::address(kThree[0]));
        QVERIFY(!meta.contains(QStringLiteral("mpris:length")));  // not known yet
        const QString firstId = meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
        w->engine->completeOpen();
        QTRY_VERIFY(w->ui()->MediaPlayer1->isOpen());
        mpris->refresh();
        meta = mpris->metadata();
        QCOMPARE(meta.value(QStringLiteral("mpris:length")).toLongLong(), 3000000LL);
        QCOMPARE(meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), firstId);

        call(kPlayer, QStringLiteral("Next"));
        QTRY_VERIFY(w->engine->openPending());
        QCOMPARE(mpris->metadata().value(QStringLiteral("xesam:title")).toString(), titles[1]);
        w->engine->completeOpen();
        QTRY_VERIFY(w->ui()->MediaPlayer1->isOpen());
        mpris->refresh();
        QCOMPARE(mpris->metadata().value(QStringLiteral("xesam:title")).toString(), titles[1]);
        // A round trip: every change announced so far has arrived.
        property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity"));
        QStringList announcedTitles;
        for (const QVariantMap& change : recorder.changes) {
            if (!change.contains(QStringLiteral("Metadata")))
                continue;
            QVariantMap announced;
            change.value(QStringLiteral("Metadata")).value<QDBusArgument>() >> announced;
            QVERIFY2(!announced.isEmpty(), "an empty track was announced between two articles");
            announcedTitles << announced.value(QStringLiteral("xesam:title")).toString();
        }
        QCOMPARE(announcedTitles.first(), titles[0]);
        QCOMPARE(announcedTitles.last(), titles[1]);
    }

    void rootInterface()
    {
        const QString root = QStringLiteral("org.mpris.MediaPlayer2");
        QCOMPARE(property(root, QStringLiteral("Identity")).toString(), QStringLiteral("TELLORA Brevilo"));
        QCOMPARE(property(root, QStringLiteral("DesktopEntry")).toString(), QStringLiteral(TELLORA_APP_ID));
        QCOMPARE(property(root, QStringLiteral("CanQuit")).toBool(), true);

        // Quit is "Uscita": the exit steps run and the window closes.
        reach(Reading0);
        // Shown first, or the check that it is no longer visible would prove nothing.
        w->window->show();
        call(root, QStringLiteral("Quit"));
        QTRY_VERIFY(!w->window->isVisible());
        QCOMPARE(w->ui()->ListBox1->count(), 0);
        QVERIFY(!w->window->Timer1->isActive());
    }

    // Nothing changes, nothing is announced; a button pressed in the window is announced.
    void announcesOnlyChanges()
    {
        reach(Reading0);
        mpris->refresh();
        mpris->refresh();
        QCOMPARE(recorder.changes.size(), 0);

        w->ui()->PausaLeggi->click();
        // Exactly one: a late signal from the refreshes above would make it two.
        QTRY_COMPARE(recorder.changes.size(), 1);
        QCOMPARE(recorder.changes.first().value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Paused"));
    }

    void secondCopyTakesItsOwnName()
    {
        // Another process has a connection of its own.
        ReadingWindow other;
        QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
        // The plain name is already held by the service from init(), so this one has to fall back
        // to a name with a suffix. Declared after its window, it is also destroyed before it.
        MprisPlayer second(*other.window, own);
        QVERIFY(second.isRegistered());
        QVERIFY(second.serviceName().startsWith(MprisPlayer::kServiceName + QStringLiteral(".instance")));
    }

    // A window whose bus is not there has no service, on that bus or any other, and tells no one
    // of what it does; its controls work as ever. The session bus of this test is there, with no
    // player on it for a while: the window must not take its name there instead.
    void noBusNoService()
    {
        cleanup();
        auto namesOnTheSessionBus = [this] {
            const QDBusMessage reply = client.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")));
            QStringList ours;
            for (const QString& name : reply.arguments().value(0).toStringList())
                if (name.startsWith(MprisPlayer::kServiceName))
                    ours << name;
            return ours;
        };
        QCOMPARE(namesOnTheSessionBus(), QStringList());
        // Whatever any player on the session bus announces.
        ChangeRecorder anyone;
        QVERIFY(client.connect(QString(), MprisPlayer::kObjectPath, kProps, QStringLiteral("PropertiesChanged"), &anyone,
                               SLOT(changed(QString, QVariantMap, QStringList))));

        {
            ReadingWindow other;
            other.engine->setDefaultLength(3000);
            QDBusConnection nowhere = QDBusConnection::connectToBus(
                QStringLiteral("unix:path=/nonexistent/tellora-test-bus"), QStringLiteral("nowhere"));
            QVERIFY(!nowhere.isConnected());
            auto player = std::make_unique<MprisPlayer>(*other.window, nowhere);
            QVERIFY(!player->isRegistered());
            QCOMPARE(player->serviceName(), QString());
            QCOMPARE(namesOnTheSessionBus(), QStringList());

            // The window is used: the volume, a reading, a pause. Each works, and nothing is told.
            other.fill(kThree);
            auto* louder = other.window->findChild<QShortcut*>(QStringLiteral("louderKey"));
            QVERIFY(louder);
            Q_EMIT louder->activated();
            QCOMPARE(other.window->transport().volume(), 1.1);
            other.ui()->btMCILeggi->click();
            other.ui()->PausaLeggi->click();
            QCOMPARE(other.engine->calls(), (QStringList{"open " + ReadingWindow::address(kThree[0]), "play", "pause"}));
            QCOMPARE(player->playbackStatus(), QStringLiteral("Paused"));
            player->refresh();
            QTest::qWait(300);
            // A round trip through the bus: whatever was sent before it has arrived by its end.
            client.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
            QCoreApplication::processEvents();
            QCOMPARE(anyone.changes, QList<QVariantMap>());
            QVERIFY(other.errors.shown.isEmpty());
            player.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
        }
        client.disconnect(QString(), MprisPlayer::kObjectPath, kProps, QStringLiteral("PropertiesChanged"), &anyone,
                          SLOT(changed(QString, QVariantMap, QStringList)));

        // A window on the bus has the name, and tells what it does.
        init();
        QCOMPARE(namesOnTheSessionBus(), QStringList{MprisPlayer::kServiceName});
        w->fill(kThree);
        w->ui()->btMCILeggi->click();
        QTRY_VERIFY(recorder.announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));
    }
};

TELLORA_TEST_MAIN(TestMpris)
#include "test_mpris.moc"
