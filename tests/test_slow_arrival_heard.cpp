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

#include <algorithm>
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

// How often the tone stopped between its start and its end: silences of 60 ms or more, in 20 ms
// blocks.
int haltsIn(const QVector<qint16>& heard)
{
    constexpr int kBlock = HeardThroughNullSink::kRate / 50;
    QString blocks;
    for (qsizetype b = 0; b + kBlock <= heard.size(); b += kBlock) {
        double energy = 0;
        for (int i = 0; i < kBlock; ++i)
            energy += double(heard[b + i]) * heard[b + i];
        blocks += std::sqrt(energy / kBlock) > 1000 ? QLatin1Char('#') : QLatin1Char('.');
    }
    const qsizetype first = blocks.indexOf(QLatin1Char('#'));
    const qsizetype last = blocks.lastIndexOf(QLatin1Char('#'));
    if (first < 0)
        return 0;
    const QStringList gaps = blocks.mid(first, last - first + 1).split(QLatin1Char('#'), Qt::SkipEmptyParts);
    return int(std::count_if(gaps.cbegin(), gaps.cend(), [](const QString& gap) { return gap.size() >= 3; }));
}

// An ID3v2 tag holding one picture of `pictureBytes` (noise), as a site's encoder may put at the
// head of an article: bytes that are no sound at all.
QByteArray tagWithPicture(int pictureBytes)
{
    QByteArray frame;
    frame += '\0';  // Latin-1 text
    frame += "image/jpeg";
    frame += '\0';
    frame += char(3);  // the front cover
    frame += '\0';    // no description
    for (int i = 0; i < pictureBytes; ++i)
        frame += char((i * 7919 + 13) % 251);
    QByteArray tag = "APIC";
    for (int shift : {24, 16, 8, 0})
        tag += char((frame.size() >> shift) & 0xff);
    tag += QByteArray(2, '\0');
    tag += frame;
    QByteArray header = "ID3";
    header += char(3);
    header += char(0);
    header += char(0);
    for (int shift : {21, 14, 7, 0})
        header += char((tag.size() >> shift) & 0x7f);  // a "syncsafe" size: 7 bits a byte
    return header + tag;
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

    // Columns: how fast the sound's bytes come, against the sound's own rate; what the user does
    // once the first halt for bytes has come (nothing; "Pausa/Leggi" held 1 s; a seek 1 s back);
    // whether the fetch breaks off instead of ending (at three quarters of the sound); how large a
    // picture the file's tag holds at its head (it comes first, with the first half second of
    // sound); and how often, at most, the sound may halt (-1: not counted). Each halt waits until
    // two seconds are in, so a tone of four at half its speed halts no more than twice or thrice;
    // a wait that goes on too early halts again at once, over and over.
    void heardWhole_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("breaksOff");
        QTest::addColumn<int>("pictureKiB");
        QTest::addColumn<int>("maxHalts");
        QTest::newRow("at half its speed") << 0.5 << QString() << false << 0 << 3;
        QTest::newRow("at four fifths of its speed") << 0.8 << QString() << false << 0 << 3;
        QTest::newRow("paused while it waits") << 0.5 << QStringLiteral("pause") << false << 0 << -1;
        QTest::newRow("sought back while it waits") << 0.5 << QStringLiteral("seek back") << false << 0 << -1;
        QTest::newRow("the fetch breaks off") << 0.5 << QString() << true << 0 << -1;
        QTest::newRow("faster than it plays") << 4.0 << QString() << false << 0 << 0;
        QTest::newRow("a picture twice the sound's size at its head") << 0.5 << QString() << false << 64 << 3;
    }

    void heardWhole()
    {
        QFETCH(double, speed);
        QFETCH(QString, action);
        QFETCH(bool, breaksOff);
        QFETCH(int, pictureKiB);
        QFETCH(int, maxHalts);
        HeardThroughNullSink ear;
        if (!ear.start())
            QSKIP(qPrintable(ear.why()));

        const QByteArray head = pictureKiB > 0 ? tagWithPicture(pictureKiB * 1024) : QByteArray();
        const QByteArray file = head + m_mp3;
        const qint64 total = file.size();
        const qint64 cutAt = head.size() + (breaksOff ? m_mp3.size() * 3 / 4 : m_mp3.size());
        const double bytesPerMs = double(m_mp3.size()) / kToneMs * speed;  // of the sound's bytes
        qint64 rewound = 0;  // ms heard twice because of a seek back
        qint64 length = 0;
        bool ended = false;
        {
            GstMediaEngine engine;
            auto bytes = std::make_shared<ArticleBytes>();
            bytes->setTotal(total);
            // What a fetch started at the pick brings before "Leggi tutto": half a second of sound.
            qint64 sent = head.size() + qint64(bytesPerMs / speed * 500);
            bytes->append(file.left(sent));
            QElapsedTimer since;
            since.start();
            QTimer trickle;
            trickle.setInterval(50);
            QObject::connect(&trickle, &QTimer::timeout, [&] {
                const qint64 due =
                    qMin(cutAt, head.size() + qint64(500 / speed * bytesPerMs + since.elapsed() * bytesPerMs));
                if (due > sent) {
                    bytes->append(file.mid(sent, due - sent));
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
        const QVector<qint16> recording = ear.stop();
        const int heard = loudMs(recording);
        const int halts = haltsIn(recording);
        // The part cut off is as long as its bytes; an MP3 frame or two at a cut, and 20 ms
        // blocks at each halt, are the slack.
        QVERIFY2(heard >= expected - (breaksOff ? 300 : 200) && heard <= expected + 200,
                 qPrintable(QStringLiteral("heard %1 ms of tone, expected %2 (%3 halts)").arg(heard).arg(expected).arg(halts)));
        if (maxHalts >= 0)
            QVERIFY2(halts <= maxHalts, qPrintable(QStringLiteral("%1 halts").arg(halts)));
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_mp3;
};

TELLORA_TEST_MAIN(TestSlowArrivalHeard)
#include "test_slow_arrival_heard.moc"
