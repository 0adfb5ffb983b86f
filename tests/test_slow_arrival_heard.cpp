// An article whose bytes arrive slower than its sound plays (a slow site, a slow line), heard
// through a private sound server's null sink: every part of it is heard, after as many halts as
// the bytes make, and nothing is skipped. Played on over a gap, the sink would count what came
// late as late and drop it.
#include "reading/ArticleBytes.h"
#include "reading/GstMediaEngine.h"
#include "support/HeardThroughNullSink.h"
#include "support/SineWav.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

constexpr int kToneMs = 4000;
constexpr double kToneHz = 2000.0;

// How many ms of the recording are loud (the tone), in 20 ms blocks.
int loudMs(const QVector<qint16>& heard)
{
    constexpr int kBlock = HeardThroughNullSink::kRate / 50;
    int loud = 0;
    for (qsizetype b = 0; b + kBlock <= heard.size(); b += kBlock) {
        double energy = 0;
        for (int i = 0; i < kBlock; ++i)
            energy += double(heard[b + i]) * heard[b + i];
        if (std::sqrt(energy / kBlock) > 1000)
            ++loud;
    }
    return loud * 20;
}

}  // namespace

class TestSlowArrivalHeard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile wav(m_dir.filePath("tone.wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(sineWav(22050, 1, kToneMs, kToneHz));
        wav.close();
        const QString mp3 = m_dir.filePath("tone.mp3");
        if (QProcess::execute("lame", {"--quiet", "-b", "64", wav.fileName(), mp3}) != 0)
            QSKIP("lame is not installed (scripts/install-deps.sh)");
        QFile f(mp3);
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_mp3 = f.readAll();
        QVERIFY(m_mp3.size() > 10000);
    }

    // Columns: how fast the bytes come, against the sound's own rate; what the user does once the
    // first halt for bytes has come (nothing; "Pausa/Leggi" held 1 s; a seek 1 s back); and
    // whether the fetch breaks off instead of ending (at three quarters of the file).
    void heardWhole_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("breaksOff");
        QTest::newRow("at half its speed") << 0.5 << QString() << false;
        QTest::newRow("at four fifths of its speed") << 0.8 << QString() << false;
        QTest::newRow("paused while it waits") << 0.5 << QStringLiteral("pause") << false;
        QTest::newRow("sought back while it waits") << 0.5 << QStringLiteral("seek back") << false;
        QTest::newRow("the fetch breaks off") << 0.5 << QString() << true;
        QTest::newRow("faster than it plays") << 4.0 << QString() << false;
    }

    void heardWhole()
    {
        QFETCH(double, speed);
        QFETCH(QString, action);
        QFETCH(bool, breaksOff);
        HeardThroughNullSink ear;
        if (!ear.start())
            QSKIP(qPrintable(ear.why()));

        const qint64 total = m_mp3.size();
        const qint64 cutAt = breaksOff ? total * 3 / 4 : total;
        const double bytesPerMs = double(total) / kToneMs * speed;
        qint64 rewound = 0;  // ms heard twice because of a seek back
        qint64 length = 0;
        bool ended = false;
        {
            GstMediaEngine engine;
            auto bytes = std::make_shared<ArticleBytes>();
            bytes->setTotal(total);
            // What a fetch started at the pick brings before "Leggi tutto": half a second of sound.
            qint64 sent = qint64(bytesPerMs / speed * 500);
            bytes->append(m_mp3.left(sent));
            QElapsedTimer since;
            since.start();
            QTimer trickle;
            trickle.setInterval(50);
            QObject::connect(&trickle, &QTimer::timeout, [&] {
                const qint64 due = qMin(cutAt, qint64(500 / speed * bytesPerMs + since.elapsed() * bytesPerMs));
                if (due > sent) {
                    bytes->append(m_mp3.mid(sent, due - sent));
                    sent = due;
                }
                if (sent >= cutAt) {
                    trickle.stop();
                    if (breaksOff)
                        bytes->fail({0, QStringLiteral("the data stopped coming (connection broken)")});
                    else
                        bytes->finish();
                }
            });
            trickle.start();

            QSignalSpy opened(&engine, &IMediaEngine::opened);
            QSignalSpy endedSpy(&engine, &IMediaEngine::ended);
            engine.beginOpen(QStringLiteral("http://127.0.0.1/Giornali/tone.mp3"), bytes);
            QVERIFY(opened.wait(5000));
            length = engine.length();
            QVERIFY2(std::abs(length - kToneMs) < 150, qPrintable(QString::number(length)));
            engine.play();

            if (!action.isEmpty()) {
                // The first halt: the position stops while the engine still plays.
                qint64 last = -1;
                QElapsedTimer clock;
                clock.start();
                bool halted = false;
                while (!halted && clock.elapsed() < kToneMs / speed) {
                    QTest::qWait(150);
                    const qint64 now = engine.position();
                    halted = now == last && now > 0 && engine.mode() == IMediaEngine::Mode::Playing;
                    last = now;
                }
                QVERIFY2(halted, "the engine never waited for bytes");
                if (action == QLatin1String("pause")) {
                    engine.pause();
                    QTest::qWait(1000);
                    QCOMPARE(engine.position(), last);
                    engine.resume();
                } else {
                    const qint64 to = qMax<qint64>(0, last - 1000);
                    rewound = last - to;
                    engine.seek(to);
                }
            }
            ended = endedSpy.wait(kToneMs / speed + 8000) || !endedSpy.isEmpty();
            QTest::qWait(400);  // what the server still held
        }
        QVERIFY(ended);
        const qint64 expected = (breaksOff ? length * 3 / 4 : length) + rewound;
        const int heard = loudMs(ear.stop());
        // The part cut off is as long as its bytes; an MP3 frame or two at a cut, and 20 ms
        // blocks at each halt, are the slack.
        QVERIFY2(heard >= expected - (breaksOff ? 300 : 200) && heard <= expected + 200,
                 qPrintable(QStringLiteral("heard %1 ms of tone, expected %2").arg(heard).arg(expected)));
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_mp3;
};

TELLORA_TEST_MAIN(TestSlowArrivalHeard)
#include "test_slow_arrival_heard.moc"
