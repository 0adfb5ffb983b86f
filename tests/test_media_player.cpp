// The media player over real GStreamer: MP3s made here with espeak-ng and lame, served by a
// small loopback server of the test's own (plus a socket that never answers).
#include "support/TestMain.h"

#include "reading/GstMediaEngine.h"
#include "support/FakeMediaEngine.h"
#include "support/GstComplaints.h"
#include "support/HeardThroughNullSink.h"
#include "support/OpenNow.h"
#include "reading/TMediaPlayer.h"
#include "common/TelloraError.h"
#include "support/SilentServer.h"
#include "support/SiteServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// A file that can't be opened gives the same empty array as an empty file. initTestCase relies on
// this: waveLengthMs turns it into -1, and the isEmpty check catches it for the MP3s.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Length in ms of a PCM wave file, from its header.
qint64 waveLengthMs(const QByteArray& wav)
{
    // Twelve bytes hold "RIFF", a size and the form type; the chunks start right after them, which
    // is why the walk begins at 12.
    if (wav.size() < 12 || !wav.startsWith("RIFF"))
        return -1;
    qint64 pos = 12, bytesPerSecond = 0;
    // A chunk header takes eight bytes, four of id and four of little-endian size, so a shorter
    // tail ends the walk with -1.
    while (pos + 8 <= wav.size()) {
        const QByteArray id = wav.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + pos + 4);
        // The byte rate sits eight bytes into the "fmt " body, after the format tag (2), the
        // channel count (2) and the sample rate (4).
        if (id == "fmt ")
            bytesPerSecond = qFromLittleEndian<quint32>(wav.constData() + pos + 8 + 8);
        // The division needs "fmt " to have come before "data"; otherwise the rate is still 0 and
        // the answer is -1. With 88200 data bytes at 44100 bytes per second it gives 2000 ms. The
        // widening to qint64 keeps the multiplication by 1000 from overflowing 32 bits.
        if (id == "data")
            return bytesPerSecond ? qint64(size) * 1000 / bytesPerSecond : -1;
        // RIFF pads odd chunks to an even length without counting the pad byte in the size: a
        // chunk of 5 bytes moves the walk by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return -1;
}


// A loopback port with nothing listening on it.
quint16 closedPort()
{
    SilentServer s;
    // The number has to be copied out before the return, since the server object goes away with
    // this scope.
    const quint16 port = s.port;
    return port;  // the socket closes here
}

}  // namespace

// Open that must work: a failure shows its message instead of an anonymous exception.
#define OPEN_OK(player)                                     \
    do {                                                    \
        try {                                               \
            openNow(player);                                \
        } catch (const TelloraError& e) {                   \
            QFAIL(qPrintable("Open failed: " + e.message())); \
        }                                                   \
    } while (false)

// QtTest carries column values in QVariant, so both types must be known to the meta-type system
// before the first addColumn or QFETCH that names them.
Q_DECLARE_METATYPE(MediaFailure)
Q_DECLARE_METATYPE(std::function<void(TMediaPlayer&)>)

class TestMediaPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void describeFailure_data();
    void describeFailure();

    void openKnowsLength_data();
    void openKnowsLength();
    void playsToTheEndExactly_data();
    void playsToTheEndExactly();
    void pauseTogglesAndHoldsPosition();
    void seekIsReadableAtOnce();
    void closedPlayerRaises_data();
    void closedPlayerRaises();
    void openErrors_data();
    void openErrors();
    void destroyWhilePlaying();
    void demoSiteArticle();
    void positionHeldUntilTheMediumChanges_data();
    void positionHeldUntilTheMediumChanges();
    void soundOutputLetGoWhileHalted_data();
    void soundOutputLetGoWhileHalted();

private:
    // Valid once initTestCase has bound the server. The _data functions may use it because QtTest
    // runs them after initTestCase.
    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    // qWait keeps the event loop turning while it waits, so queued signals and timers still get
    // through; a plain sleep would hold them up.
    static void waitMs(int ms) { QTest::qWait(ms); }

    QTemporaryDir m_dir;
    // Length of the recording before encoding, the yardstick for the lengths the player reports;
    // -1 until initTestCase has measured it.
    qint64 m_waveMs = -1;
    QByteArray m_vbr, m_cbr;
    httplib::Server m_server;
    // Runs m_server's accept loop. It must be joined before this object goes, since destroying a
    // joinable std::thread terminates the program.
    std::thread m_serverThread;
    int m_port = 0;
};

// Builds the fixtures that the tests share: one spoken phrase, two MP3 encodings of it, and a
// server whose paths answer well, cut short, trickling, with the wrong type or with an error. A
// failed check here keeps the tests from running.
void TestMediaPlayer::initTestCase()
{
    // Silent, but still in real time.
    qputenv("TELLORA_AUDIO_SINK", "fakesink");
    QVERIFY(m_dir.isValid());

    const QString wav = m_dir.filePath("a.wav");
    // execute returns the exit code, or a negative value when the program can't be started or
    // crashes, so comparing with 0 also catches a missing tool.
    QCOMPARE(QProcess::execute("espeak-ng", {"-v", "it", "-w", wav, "Oggi in breve: la prova di lettura."}), 0);
    // With a VBR header (exact length) and plain constant bitrate (length estimated).
    QCOMPARE(QProcess::execute("lame", {"--quiet", "-V", "5", wav, m_dir.filePath("vbr.mp3")}), 0);
    QCOMPARE(QProcess::execute("lame", {"--quiet", wav, m_dir.filePath("cbr.mp3")}), 0);
    m_waveMs = waveLengthMs(readAll(wav));
    // Later tests lean on this second: half the medium still lasts longer than the 400 ms that
    // playsToTheEndExactly asks for.
    QVERIFY2(m_waveMs > 1000, "the spoken test phrase should last over a second");
    m_vbr = readAll(m_dir.filePath("vbr.mp3"));
    m_cbr = readAll(m_dir.filePath("cbr.mp3"));
    QVERIFY(!m_vbr.isEmpty() && !m_cbr.isEmpty());

    // The handlers run on the server thread long after this function has returned, so the body is
    // captured by value. The type is kept as a bare pointer and therefore has to be a string
    // literal.
    auto serve = [](QByteArray body, const char* type) {
        return [body, type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body.constData(), size_t(body.size()), type);  // answers Range too
        };
    };
    m_server.Get("/Giornali/vbr.mp3", serve(m_vbr, "audio/mpeg"));
    m_server.Get("/Giornali/cbr.mp3", serve(m_cbr, "audio/mpeg"));
    // The header still promises the whole recording; the data stops half-way.
    m_server.Get("/Giornali/cut.mp3", serve(m_vbr.left(m_vbr.size() / 2), "audio/mpeg"));
    // Full length announced, the data trickles in, and the server goes away half-way, after
    // playback has begun (and on every retry).
    m_server.Get("/Giornali/drop.mp3", [body = m_vbr](const httplib::Request&, httplib::Response& res) {
        // The announced length is the full size. httplib calls the provider again and again with
        // the offset reached so far, and a false answer breaks the transfer off.
        res.set_content_provider(size_t(body.size()), "audio/mpeg",
                                 [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t half = size_t(body.size()) / 2;
                                     // Also reached by a request that starts in the second half,
                                     // which then gets no data at all. It keeps half - offset
                                     // below from wrapping round, as both are unsigned.
                                     if (offset >= half)
                                         return false;
                                     // The first piece goes out at once so that opening isn't
                                     // slowed; later ones are held to at most 1024 bytes per 100
                                     // ms, roughly 10 KB per second.
                                     if (offset > 0)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                     // With a body of 20000 bytes, half is 10000: nine pieces of
                                     // 1024 bytes reach offset 9216, a last one of 784 reaches
                                     // 10000, and the next call gives up.
                                     const size_t chunk = std::min({length, half - offset, size_t(1024)});
                                     sink.write(body.constData() + offset, chunk);
                                     return true;
                                 });
    });
    m_server.Get("/Giornali/page.mp3",
                 serve("<!DOCTYPE html><html><head><title>Pagina</title></head>"
                       "<body><p>Articolo non disponibile</p></body></html>",
                       "text/html"));
    m_server.Get("/Giornali/boom.mp3", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    // Binding happens here and not in the thread, so m_port is settled before the thread starts
    // and the tests can read it without locking.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    QVERIFY(m_port > 0);
    m_serverThread = std::thread([this] { m_server.listen_after_bind(); });
}

void TestMediaPlayer::cleanupTestCase()
{
    // stop makes listen_after_bind return, which lets the join finish; the other way round the
    // join would wait for ever. The thread isn't joinable if setup ended before starting it.
    m_server.stop();
    if (m_serverThread.joinable())
        m_serverThread.join();
}

// The rows pin down which part of a MediaFailure decides the message when several are set, and the
// wording of each case. The small builders fill in one kind of evidence and leave the rest at its
// defaults.
void TestMediaPlayer::describeFailure_data()
{
    QTest::addColumn<MediaFailure>("failure");
    QTest::addColumn<QString>("expected");

    auto error = [](GQuark domain, int code, const char* message) {
        MediaFailure f;
        f.domain = domain;
        f.code = code;
        f.message = QString::fromUtf8(message);
        return f;
    };
    auto http = [](int status) {
        MediaFailure f;
        f.httpStatus = status;
        return f;
    };
    auto network = [](const char* reason) {
        MediaFailure f;
        f.fetchReason = QString::fromUtf8(reason);
        return f;
    };
    const auto R = GST_RESOURCE_ERROR;
    const auto S = GST_STREAM_ERROR;
    QTest::newRow("http 404") << http(404) << "file not found (HTTP 404)";
    QTest::newRow("http 410") << http(410) << "file not found (HTTP 410)";
    QTest::newRow("http 403") << http(403) << "access denied (HTTP 403)";
    QTest::newRow("http 503") << http(503) << "server error (HTTP 503)";
    QTest::newRow("http 416") << http(416) << "request refused by the server (HTTP 416)";
    QTest::newRow("http 304") << http(304) << "unexpected answer from the server (HTTP 304)";
    // Both kinds of evidence are set: a server's error page also fails to decode, but the HTTP
    // status tells the user more.
    QTest::newRow("status outranks the decoder") << [&] {
        MediaFailure f = error(S, GST_STREAM_ERROR_TYPE_NOT_FOUND, "Could not determine type of stream.");
        f.httpStatus = 404;
        return f;
    }() << "file not found (HTTP 404)";
    QTest::newRow("network said") << network("connection refused") << "connection refused";
    // The same wording as for a 404, but without a status in brackets, as no server was involved.
    QTest::newRow("local file missing") << error(R, GST_RESOURCE_ERROR_NOT_FOUND, "Could not open file")
                                        << "file not found";
    QTest::newRow("not audio") << error(S, GST_STREAM_ERROR_TYPE_NOT_FOUND, "Could not determine type of stream.")
                               << "not an audio file";
    QTest::newRow("damaged") << error(S, GST_STREAM_ERROR_DECODE, "Could not decode stream.")
                             << "not an audio file, or the file is damaged";
    MediaFailure codec = error(S, GST_STREAM_ERROR_CODEC_NOT_FOUND, "missing plug-in");
    codec.missingPlugin = QStringLiteral("MPEG-1 Layer 3 (MP3) decoder");
    QTest::newRow("missing codec") << codec << "missing codec: MPEG-1 Layer 3 (MP3) decoder is not installed";
    // Same error code as the row before; the name of the missing plug-in alone turns "missing
    // codec" into "not an audio file", and its " decoder" ending is dropped from the message.
    MediaFailure html = codec;
    html.missingPlugin = QStringLiteral("text/html decoder");
    QTest::newRow("web page") << html << "not an audio file (got text/html)";
    MediaFailure late;
    late.timedOut = true;
    late.timeoutMs = 15000;
    QTest::newRow("timeout") << late << "no answer within 15 seconds (timed out)";
    // Below a full second the text must still say 1, in the singular, and not 0 seconds.
    late.timeoutMs = 800;
    QTest::newRow("short timeout") << late << "no answer within 1 second (timed out)";
    QTest::newRow("stream stopped") << error(S, GST_STREAM_ERROR_FAILED, "Internal data stream error.")
                                    << "the data stopped coming (connection broken or file damaged)";
    // A message that fits no known case is passed on, less its closing full stop.
    QTest::newRow("other, kept") << error(R, GST_RESOURCE_ERROR_SEEK, "Server does not support seeking.")
                                 << "Server does not support seeking";
    QTest::newRow("nothing said") << MediaFailure() << "Unknown error code";
}

// The rows hold just the tail of the message; the "Cannot open" part with the address is the same
// for them all and is added here. No player or network is needed, as the function works from its
// two arguments.
void TestMediaPlayer::describeFailure()
{
    QFETCH(MediaFailure, failure);
    QFETCH(QString, expected);
    QCOMPARE(describeMediaFailure("http://h/Giornali/a.mp3", failure),
             "Cannot open http://h/Giornali/a.mp3: " + expected);
}

void TestMediaPlayer::openKnowsLength_data()
{
    QTest::addColumn<QString>("address");
    // Largest allowed difference in ms, in either direction, from the length of the wave file.
    QTest::addColumn<int>("tolerance");
    // A VBR header gives the exact length (lame's gapless data included); without one the
    // length is estimated from the bitrate and includes the encoder's padding frames.
    QTest::newRow("vbr over http") << url("/Giornali/vbr.mp3") << 5;
    QTest::newRow("vbr local file") << m_dir.filePath("vbr.mp3") << 5;
    QTest::newRow("cbr over http") << url("/Giornali/cbr.mp3") << 120;
}

void TestMediaPlayer::openKnowsLength()
{
    QFETCH(QString, address);
    QFETCH(int, tolerance);
    TMediaPlayer player;
    player.setFileName(address);
    OPEN_OK(player);
    QVERIFY(player.isOpen());
    const qint64 length = player.TrackLength();
    QVERIFY2(qAbs(length - m_waveMs) <= tolerance,
             qPrintable(QStringLiteral("length %1 ms, recorded %2 ms").arg(length).arg(m_waveMs)));
    // An open medium that hasn't been played stands at 0, which sets it apart from the -1 of a
    // closed player.
    QCOMPARE(player.Position(), 0);
    QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Stopped);
    QVERIFY(!player.engine()->hasVideo());
    // Audio only: the display is remembered, nothing else happens.
    QWidget panel;
    player.setDisplay(&panel);
    player.setDisplayRect(QRect(0, 0, 200, 100));
    QCOMPARE(player.Display(), &panel);
}

void TestMediaPlayer::playsToTheEndExactly_data()
{
    QTest::addColumn<QString>("address");
    // Tells whether the test goes on to play a second time after the end.
    QTest::addColumn<bool>("restarts");
    QTest::newRow("vbr") << url("/Giornali/vbr.mp3") << true;
    QTest::newRow("cbr, estimated length") << url("/Giornali/cbr.mp3") << true;
    QTest::newRow("cut short") << url("/Giornali/cut.mp3") << true;
    // Whether a restart gets any sound out of this server is down to timing.
    QTest::newRow("server gone half-way") << url("/Giornali/drop.mp3") << false;
}

void TestMediaPlayer::playsToTheEndExactly()
{
    QFETCH(QString, address);
    QFETCH(bool, restarts);
    TMediaPlayer player;
    player.setFileName(address);
    OPEN_OK(player);
    const qint64 length = player.TrackLength();
    QElapsedTimer clock;
    clock.start();
    player.Play();
    QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Playing);

    // Watch like the progress tick does: never above the length, equal only at the end.
    qint64 pos = 0, last = 0;
    // The deadline lets a medium that never reports its end leave the loop; the comparison after
    // it then fails and shows both numbers.
    while ((pos = player.Position()) != length && clock.elapsed() < length + 5000) {
        // Also rules out -1, the answer of a closed player.
        QVERIFY2(pos >= 0 && pos < length, qPrintable(QString::number(pos)));
        QVERIFY2(pos >= last, "the position went back");
        last = pos;
        waitMs(30);
    }
    QCOMPARE(pos, length);
    QVERIFY2(clock.elapsed() > 400, "played far faster than real time");
    // Even a medium cut short plays what arrived before it ends (all rows hold at least half).
    QVERIFY2(last > length / 4, qPrintable(QStringLiteral("ended at %1 of %2").arg(last).arg(length)));
    QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Stopped);
    waitMs(100);
    QCOMPARE(player.Position(), length);  // stays at the end
    // Stop on an ended player must not rewind it or move it off its length.
    player.Stop();                        // the tick stops an ended player again and again
    QCOMPARE(player.Position(), length);

    if (!restarts)
        return;
    // Play at the end starts again from the top.
    player.Play();
    // A position under half the length shows a real restart; a player still resting at its end
    // would answer the full length.
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 0 && player.Position() < length / 2, 2000);
    QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Playing);
}

void TestMediaPlayer::pauseTogglesAndHoldsPosition()
{
    TMediaPlayer player;
    player.setFileName(url("/Giornali/vbr.mp3"));
    OPEN_OK(player);
    player.Pause();  // stopped: nothing to toggle
    QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Stopped);

    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= 200, 2000);
    player.Pause();
    QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Paused);
    const qint64 held = player.Position();
    waitMs(300);
    // The comparison can be exact because a paused medium must not drift at all, not even by what
    // was still buffered.
    QCOMPARE(player.Position(), held);

    player.Pause();  // resumes from there
    QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() > held + 100, 2000);
    // The upper bound catches a resume that skips ahead, for instance by counting the time spent
    // paused.
    QVERIFY(player.Position() < held + 1000);

    player.Stop();
    const qint64 stopped = player.Position();
    waitMs(200);
    // Stop leaves the position where playback was and doesn't go back to 0.
    QCOMPARE(player.Position(), stopped);
    QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Stopped);
}

void TestMediaPlayer::seekIsReadableAtOnce()
{
    TMediaPlayer player;
    player.setFileName(url("/Giornali/vbr.mp3"));  // the server answers Range requests
    OPEN_OK(player);
    const qint64 length = player.TrackLength();

    // Seeks before anything has been played. The new position must be readable on the next line,
    // although a seek in GStreamer may finish later.
    player.setPosition(1200);
    QCOMPARE(player.Position(), 1200);
    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 1300, 2000);

    // While playing (the scroll bar seeks, then plays).
    player.setPosition(300);
    const qint64 right = player.Position();
    // The medium may have moved on between the seek and the read, so up to 100 ms of progress is
    // allowed, but never a value from before the seek.
    QVERIFY2(right >= 300 && right < 400, qPrintable(QString::number(right)));
    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 400, 2000);

    // Beyond the end: clamped, and counts as ended, so Play starts again from the top.
    player.setPosition(length + 5000);
    QCOMPARE(player.Position(), length);
    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 0 && player.Position() < length / 2, 2000);
}

// Five calls with two histories each make ten rows: the error must be the same whether the player
// was never opened or was closed in the middle of playing.
void TestMediaPlayer::closedPlayerRaises_data()
{
    QTest::addColumn<std::function<void(TMediaPlayer&)>>("call");
    QTest::addColumn<bool>("wasOpened");
    const std::pair<const char*, std::function<void(TMediaPlayer&)>> calls[] = {
        {"Play", [](TMediaPlayer& p) { p.Play(); }},
        {"Stop", [](TMediaPlayer& p) { p.Stop(); }},
        {"Pause", [](TMediaPlayer& p) { p.Pause(); }},
        {"Position write", [](TMediaPlayer& p) { p.setPosition(100); }},
        {"TrackLength", [](TMediaPlayer& p) { p.TrackLength(); }},
    };
    for (const auto& [name, call] : calls) {
        QTest::addRow("%s, never opened", name) << call << false;
        QTest::addRow("%s, after Close", name) << call << true;
    }
}

void TestMediaPlayer::closedPlayerRaises()
{
    QFETCH(std::function<void(TMediaPlayer&)>, call);
    QFETCH(bool, wasOpened);
    TMediaPlayer player;
    if (wasOpened) {
        player.setFileName(m_dir.filePath("vbr.mp3"));
        OPEN_OK(player);
        player.Play();
        // Closed without a Stop first, so Close has to end the playback itself.
        player.Close();
    }
    player.Close();  // closing a closed player is fine
    try {
        call(player);
        QFAIL("no error raised");
    } catch (const TelloraError& e) {
        QCOMPARE(e.message(), QStringLiteral("No MCI device open"));
    }
    // Reading the position is the exception: it answers -1 on a closed player and raises nothing,
    // which is why the table has "Position write" but no read.
    QCOMPARE(player.Position(), -1);
}

void TestMediaPlayer::openErrors_data()
{
    QTest::addColumn<QString>("address");
    // A piece that the message must contain, not the whole of it.
    QTest::addColumn<QString>("reason");

    QTest::newRow("404") << url("/Giornali/nessuno.mp3") << "file not found (HTTP 404)";
    QTest::newRow("500") << url("/Giornali/boom.mp3") << "server error (HTTP 500)";
    QTest::newRow("refused")
        << QStringLiteral("http://127.0.0.1:%1/Giornali/vbr.mp3").arg(closedPort()) << "connection refused";
    QTest::newRow("web page as mp3") << url("/Giornali/page.mp3") << "not an audio file";
    QTest::newRow("missing local file") << m_dir.filePath("nessuno.mp3") << "file not found";
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/a.mp3")
                                  << "only http and https addresses and local files can be played";
    // The empty address is a marker. The silent server lives inside the test function, so its port
    // isn't known yet when the rows are made.
    QTest::newRow("hanging server") << QString() << "(timed out)";
}

void TestMediaPlayer::openErrors()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    SilentServer silent;
    if (address.isEmpty())
        address = QStringLiteral("http://127.0.0.1:%1/Giornali/vbr.mp3").arg(silent.port);

    TMediaPlayer player;
    auto* engine = new GstMediaEngine;
    // The player owns the engine from here on; the raw pointer is kept to change the timeout and
    // is good as long as the player keeps this engine.
    player.setEngine(std::unique_ptr<IMediaEngine>(engine));
    // Something good open before: a failing Open leaves nothing open.
    player.setFileName(m_dir.filePath("vbr.mp3"));
    OPEN_OK(player);

    player.setFileName(address);
    // Set after the good Open, so the short limit applies to the failing one. The 5000 ms allowed
    // below leave room for slow machines.
    engine->setOpenTimeout(1000);
    QElapsedTimer clock;
    clock.start();
    try {
        openNow(player);
        QFAIL("Open succeeded");
    } catch (const TelloraError& e) {
        QVERIFY2(e.message().startsWith("Cannot open " + address + ": ") && e.message().contains(reason),
                 qPrintable(e.message()));
    }
    QVERIFY2(clock.elapsed() < 5000, "Open took too long to give up");
    // Puts the normal limit back, or the last Open, which must succeed, would have just one
    // second.
    engine->setOpenTimeout(GstMediaEngine::DefaultOpenTimeoutMs);
    // The medium opened at the start must be gone too, not left behind the failed one.
    QVERIFY(!player.isOpen());
    QCOMPARE(player.Position(), -1);

    // The player is still usable.
    player.setFileName(url("/Giornali/vbr.mp3"));
    OPEN_OK(player);
    QVERIFY(player.TrackLength() > 0);
}

// The inner scopes are the test: each destroys a player that was never stopped or closed, once
// well into the sound and once right after Play. The clock covers both, opening included.
void TestMediaPlayer::destroyWhilePlaying()
{
    QElapsedTimer clock;
    clock.start();
    {
        TMediaPlayer player;
        player.setFileName(url("/Giornali/vbr.mp3"));
        OPEN_OK(player);
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 100, 2000);
    }
    {
        TMediaPlayer player;
        player.setFileName(url("/Giornali/vbr.mp3"));
        OPEN_OK(player);
        player.Play();  // gone at once, before the first sound
    }
    QVERIFY(clock.elapsed() < 5000);
}

void TestMediaPlayer::demoSiteArticle()
{
    // An article of the bundled site, as the reading sequence opens it; its server answers
    // Range requests, so seeking works over http.
    const QStringList articles = SiteServer::articles();
    QVERIFY(!articles.isEmpty());
    SiteServer site;
    QVERIFY(site.start());
    TMediaPlayer player;
    player.setFileName(site.origin() + "/Giornali/" + articles.first());
    OPEN_OK(player);
    const qint64 length = player.TrackLength();
    // Needed by the checks below: half the length plus 100 ms has to lie well before the end.
    QVERIFY2(length > 1000, qPrintable(QString::number(length)));
    player.setPosition(length / 2);
    QCOMPARE(player.Position(), length / 2);
    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() > length / 2 + 100, 2000);
    QVERIFY(player.Position() < length);
}

// The moc output is included because a class with Q_OBJECT is declared in this .cpp. The members
// defined further down still belong to the test, since their slots are declared in the class
// above.
TELLORA_TEST_MAIN(TestMediaPlayer)
#include "test_media_player.moc"

// Inside a PositionHold the first answer stands until something changes the medium; then (and
// once the hold ends) the engine is asked again.
void TestMediaPlayer::positionHeldUntilTheMediumChanges_data()
{
    using Step = std::function<void(TMediaPlayer&)>;
    QTest::addColumn<Step>("between");
    QTest::addColumn<qint64>("second");   // what the second read inside the hold answers
    QTest::addColumn<bool>("asksEngine");  // whether that read asks the engine

    // The engine has moved to 700 by then, so an answer of 300 proves that the held value was
    // used.
    QTest::newRow("nothing") << Step([](TMediaPlayer&) {}) << qint64(300) << false;
    QTest::newRow("Stop") << Step([](TMediaPlayer& p) { p.Stop(); }) << qint64(700) << true;
    QTest::newRow("Pause") << Step([](TMediaPlayer& p) { p.Pause(); }) << qint64(700) << true;
    QTest::newRow("Play") << Step([](TMediaPlayer& p) { p.Play(); }) << qint64(700) << true;
    // The seek sets a position of its own, so 900 replaces the 700 that the engine was given
    // before.
    QTest::newRow("seek") << Step([](TMediaPlayer& p) { p.setPosition(900); }) << qint64(900) << true;
    QTest::newRow("speed") << Step([](TMediaPlayer& p) { p.setRate(1.5); }) << qint64(700) << true;
    // Emits the engine's signal directly, as if the medium had run out by itself.
    QTest::newRow("engine ended") << Step([](TMediaPlayer& p) { Q_EMIT p.engine()->ended(); }) << qint64(700) << true;
    // A closed player answers -1 without turning to the engine, hence no read is counted.
    QTest::newRow("Close") << Step([](TMediaPlayer& p) { p.Close(); }) << qint64(-1) << false;
    QTest::newRow("Open") << Step([](TMediaPlayer& p) { p.Open(); }) << qint64(0) << true;
}

void TestMediaPlayer::positionHeldUntilTheMediumChanges()
{
    using Step = std::function<void(TMediaPlayer&)>;
    QFETCH(Step, between);
    QFETCH(qint64, second);
    QFETCH(bool, asksEngine);
    TMediaPlayer player;
    FakeMediaEngine* fake = FakeMediaEngine::install(player);
    // No such file is made in the directory; with the fake engine nothing has to be decoded.
    player.setFileName(m_dir.filePath(QStringLiteral("held.mp3")));
    player.Open();
    player.Play();
    fake->setPosition(300);
    {
        TMediaPlayer::PositionHold hold(player);
        // This first read inside the hold fixes the answer at 300.
        QCOMPARE(player.Position(), qint64(300));
        fake->setPosition(700);
        between(player);
        // Cleared after the step, so reads that the step itself makes aren't counted and the
        // number below belongs to the one Position call.
        fake->clearPositionReads();
        QCOMPARE(player.Position(), second);
        QCOMPARE(fake->positionReads(), asksEngine ? 1 : 0);
    }
    // The "Close" row leaves no medium to ask. In the others the fresh 800 must show, even where
    // nothing ended the held value before the scope did.
    if (player.isOpen()) {
        fake->setPosition(800);
        QCOMPARE(player.Position(), qint64(800));
    }
}

void TestMediaPlayer::soundOutputLetGoWhileHalted_data()
{
    QTest::addColumn<bool>("toTheEnd");
    QTest::addColumn<bool>("playAgain");
    QTest::addColumn<bool>("seekWhileHalted");
    QTest::newRow("paused, then resumed") << false << true << false;
    QTest::newRow("at its end, then played") << true << true << false;
    QTest::newRow("paused, then closed") << false << false << false;
    QTest::newRow("paused, sought, then resumed") << false << true << true;
}

// Through a private sound server: a halted medium (paused, or played to its end) holds no sound
// stream open after a moment, and playing again makes one, from where it stood.
void TestMediaPlayer::soundOutputLetGoWhileHalted()
{
    QFETCH(bool, toTheEnd);
    QFETCH(bool, playAgain);
    QFETCH(bool, seekWhileHalted);
    HeardThroughNullSink ear;
    if (!ear.start())
        QSKIP(qPrintable(ear.why()));
    // A static initialiser runs once per process, so the rows share one installation; the comma
    // expression just gives it a value.
    static const bool listening = (GstComplaints::install(), true);
    Q_UNUSED(listening);
    // Throws away what earlier tests or rows caused, so that the check after Close sees this row's
    // complaints.
    GstComplaints::take();
    // pactl prints one line for each open stream, so counting line breaks counts streams. A pactl
    // that fails would look like 0, but the check for 1 during playback comes first and would
    // catch that.
    auto streams = [] {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {"list", "short", "sink-inputs"});
        pactl.waitForFinished(5000);
        return pactl.readAllStandardOutput().count('\n');
    };
    qint64 held = 0;
    {
        TMediaPlayer player;
        player.setFileName(url("/Giornali/vbr.mp3"));
        OPEN_OK(player);
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() >= 300, 3000);
        QCOMPARE(streams(), 1);
        if (toTheEnd) {
            QVERIFY(QSignalSpy(&player, &TMediaPlayer::Notify).wait(10000));
            held = player.TrackLength();
        } else {
            player.Pause();
            held = player.Position();
        }
        // The output is let go of after a delay of OutputRestMs, so the count is polled, with a
        // second to spare.
        QTRY_COMPARE_WITH_TIMEOUT(streams(), 0, GstMediaEngine::OutputRestMs + 1000);
        // The position must outlive the output, as a halted player is still asked for it.
        QCOMPARE(player.Position(), held);
        if (seekWhileHalted) {
            // The seek makes the output again to show where it went; still halted, it goes again.
            held /= 2;
            player.setPosition(held);
            QCOMPARE(player.Position(), held);
            // Waiting for 1 first matters: the count is still 0 from the earlier release, and the
            // next check would pass before the seek had done anything.
            QTRY_COMPARE_WITH_TIMEOUT(streams(), 1, 2000);
            QTRY_COMPARE_WITH_TIMEOUT(streams(), 0, GstMediaEngine::OutputRestMs + 1000);
            QCOMPARE(player.Position(), held);
            QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Paused);
        }
        if (!playAgain) {
            player.Close();  // the sink that was let go of goes down with the rest, quietly
            const QStringList said = GstComplaints::take();
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
            // Without a second playback there is nothing to look for in the recording.
            return;
        }

        if (toTheEnd)
            player.Play();  // from the top
        else
            player.Pause();  // resumes
        QCOMPARE(player.engine()->mode(), IMediaEngine::Mode::Playing);
        const qint64 from = toTheEnd ? 0 : held;
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() > from + 300, 3000);
        // Together with the check above this leaves a window of one second, so a resume from the
        // wrong place, such as the top or the end, is likely to show.
        QVERIFY(player.Position() < from + 1300);
        QCOMPARE(streams(), 1);
        // Gives the recording some more sound after the restart, as at least 20 loud blocks, or
        // 200 ms, are asked for below.
        QTest::qWait(200);
    }
    // Heard again after the second of silence that the halt made: 10 ms blocks, loud or not.
    const QVector<qint16> heard = ear.stop();
    // Samples in 10 ms; a rate of 48000 would make it 480. A last piece shorter than a block is
    // left out of the loop.
    constexpr int kBlock = HeardThroughNullSink::kRate / 100;
    QString blocks;
    for (qsizetype b = 0; b + kBlock <= heard.size(); b += kBlock) {
        double energy = 0;
        for (int i = 0; i < kBlock; ++i)
            energy += double(heard[b + i]) * heard[b + i];
        // Root mean square of the block against 300 of a possible 32767, about 1% of full scale,
        // so faint noise still counts as silence.
        blocks += std::sqrt(energy / kBlock) > 300 ? QLatin1Char('#') : QLatin1Char('.');
    }
    // Finds the first loud block, then the first run of 100 quiet ones after it, a full second.
    // Short pauses in the speech don't match. If nothing was heard, or no such gap exists, the
    // result is -1 and the next check prints the pattern.
    const qsizetype halt = blocks.indexOf(QStringLiteral(".").repeated(100), blocks.indexOf(QLatin1Char('#')));
    QVERIFY2(halt > 0, qPrintable(blocks));
    // Counts loud blocks from the start of that gap, so the sound before the halt can't make up
    // for a silent restart.
    QVERIFY2(blocks.mid(halt).count(QLatin1Char('#')) >= 20, qPrintable(blocks));
}
