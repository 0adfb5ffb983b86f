// The sound layer: which bundled sound each program sound name plays, and that playing never
// blocks the caller, keeps at most two pipelines and cleans them up at their end.

#include "common/SoundLayer.h"
#include "support/TestMain.h"

#include <QFile>

class TestSoundLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("TELLORA_AUDIO_SINK", "fakesink sync=true"); }

    void mapping_data();
    void mapping();
    void bundledSoundsAreWaves();
    void playsAndCleansUp();
    void unknownNamePlaysNothing();
    void unusableSinkPlaysNothing();
};

void TestSoundLayer::mapping_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("resource");
    QTest::newRow("navigation start") << kNavigationStartSound << ":/sounds/navigation_start.wav";
    QTest::newRow("log-off") << kLogOffSound << ":/sounds/log_off.wav";
    QTest::newRow("other letter case")
        << "c:\\windows\\media\\WINDOWS NAVIGATION START.WAV" << ":/sounds/navigation_start.wav";
    QTest::newRow("unknown") << "C:\\Windows\\Media\\chord.wav" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSoundLayer::mapping()
{
    QFETCH(QString, name);
    QFETCH(QString, resource);
    QCOMPARE(bundledSoundFor(name), resource);
}

void TestSoundLayer::bundledSoundsAreWaves()
{
    Q_INIT_RESOURCE(tellora);
    for (const QString& name : {kNavigationStartSound, kLogOffSound}) {
        QFile file(bundledSoundFor(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray head = file.read(12);
        QVERIFY(head.startsWith("RIFF") && head.endsWith("WAVE"));
        QVERIFY(file.size() > 1000);
    }
}

void TestSoundLayer::playsAndCleansUp()
{
    Q_INIT_RESOURCE(tellora);
    GstSoundPlayer player;
    player.playSoundAsync(kNavigationStartSound);
    QCOMPARE(player.playingCount(), 1);
    // Sounds in quick succession: the oldest gives way to keep two at most.
    player.playSoundAsync(kLogOffSound);
    player.playSoundAsync(kNavigationStartSound);
    QCOMPARE(player.playingCount(), 2);
    // Both end at their end of stream (0.3 s and 0.6 s of sound, played in real time).
    QTRY_COMPARE_WITH_TIMEOUT(player.playingCount(), 0, 5000);
}

void TestSoundLayer::unknownNamePlaysNothing()
{
    GstSoundPlayer player;
    player.playSoundAsync(QStringLiteral("C:\\Windows\\Media\\chord.wav"));
    player.playSoundAsync(QString());
    QCOMPARE(player.playingCount(), 0);
}

void TestSoundLayer::unusableSinkPlaysNothing()
{
    Q_INIT_RESOURCE(tellora);
    qputenv("TELLORA_AUDIO_SINK", "nosuchsinkelement");
    // Said once, through the sound category (not straight to stderr).
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^TELLORA_AUDIO_SINK \"nosuchsinkelement\" not usable: ")));
    GstSoundPlayer player;
    player.playSoundAsync(kNavigationStartSound);
    QCOMPARE(player.playingCount(), 0);
    qputenv("TELLORA_AUDIO_SINK", "fakesink sync=true");
}

TELLORA_TEST_MAIN(TestSoundLayer)
#include "test_sound_layer.moc"
