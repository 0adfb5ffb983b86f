// Reading against a network that is slow, silent or broken: articles fetched in the background
// and played from memory, a window that stays alive while an Open waits, and broken streams that
// end cleanly.
#include "common/Log.h"
#include "common/SoundLayer.h"
#include "common/TelloraError.h"
#include "reading/ArticleFetcher.h"
#include "reading/GstMediaEngine.h"
#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "support/ReadingWindow.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"
#include "support/SilentServer.h"
#include "support/LoopbackServer.h"
#include "support/OpenNow.h"
#include "support/SiteServer.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// An audio file of the demo site.
QByteArray siteArticle(QString* path = nullptr)
{
    const QString file = QStringLiteral(TELLORA_SITE_ROOT "/Giornali/") + SiteServer::articles().value(0);
    if (path)
        *path = file;
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A loopback server with a few ways of going wrong, under /Giornali/:
//   good.mp3  the article, whole;
//   slow.mp3  the article in small pieces, a little at a time (well under a second in all);
//   gone.mp3  404;
//   cut.mp3   every request (Range or not) gets 200, the whole length announced, 60 % of the
//             article, and 1.5 s later a closed connection;
//   away.mp3  302 to the same path on another origin (setElsewhere);
//   cutaway.mp3  60 % of the article and a closed connection; the Range request for the rest
//             gets 302 to another origin.
class FaultServer {
public:
    explicit FaultServer(const QByteArray& article) : m_article(article.toStdString())
    {
        m_server.Get("/Giornali/good.mp3", [this](const httplib::Request&, httplib::Response& res) {
            count("good.mp3");
            res.set_content(m_article, "audio/mpeg");
        });
        m_server.Get("/Giornali/gone.mp3", [this](const httplib::Request&, httplib::Response& res) {
            count("gone.mp3");
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        m_server.Get("/Giornali/slow.mp3", [this](const httplib::Request&, httplib::Response& res) {
            count("slow.mp3");
            res.set_content_provider(m_article.size(), "audio/mpeg",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         return !m_stopping
                                             && sink.write(m_article.data() + offset,
                                                           std::min<size_t>(1024, m_article.size() - offset));
                                     });
        });
        m_server.Get("/Giornali/cut.mp3", [this](const httplib::Request&, httplib::Response& res) {
            count("cut.mp3");
            const size_t cut = m_article.size() * 6 / 10;
            res.set_content_provider(m_article.size(), "audio/mpeg",
                                     [this, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset >= cut) {
                                             // A moment later (the Open is over by then), the
                                             // connection drops.
                                             for (int i = 0; i < 75 && !m_stopping; ++i)
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                             return false;
                                         }
                                         return sink.write(m_article.data() + offset, std::min<size_t>(4096, cut - offset));
                                     });
        });
        m_server.Get("/Giornali/away.mp3", [this](const httplib::Request&, httplib::Response& res) {
            count("away.mp3");
            res.set_redirect(m_elsewhere + "/Giornali/away.mp3", 302);
        });
        m_server.Get("/Giornali/cutaway.mp3", [this](const httplib::Request& req, httplib::Response& res) {
            count("cutaway.mp3");
            if (req.has_header("Range")) {
                res.set_redirect(m_elsewhere + "/Giornali/cutaway.mp3", 302);
                return;
            }
            const size_t cut = m_article.size() * 6 / 10;
            res.set_content_provider(m_article.size(), "audio/mpeg",
                                     [this, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset >= cut)
                                             return false;
                                         return sink.write(m_article.data() + offset, std::min<size_t>(4096, cut - offset));
                                     });
        });
        port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FaultServer()
    {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    void setElsewhere(const QString& origin) { m_elsewhere = origin.toStdString(); }
    int hits(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_hits[name];
    }

    int port = 0;

private:
    int count(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ++m_hits[name];
    }

    std::string m_article;
    std::string m_elsewhere;
    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::map<std::string, int> m_hits;
};


// What the program logs and what GStreamer complains about, while a test runs.
struct LogWatch {
    static inline QStringList mediaLines;
    static inline int gstComplaints = 0;
    static inline QtMessageHandler previous = nullptr;

    LogWatch()
    {
        mediaLines.clear();
        gstComplaints = 0;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
            if (ctx.category && QByteArray(ctx.category) == "tellora.media" && type >= QtWarningMsg)
                mediaLines << msg;
            previous(type, ctx, msg);
        });
        for (const char* domain : {"GStreamer", "GStreamer-Audio", "GStreamer-Base", "GLib-GObject"})
            handlers.push_back({domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                                          [](const gchar* d, GLogLevelFlags f, const gchar* m, gpointer) {
                                                              ++gstComplaints;
                                                              g_log_default_handler(d, f, m, nullptr);
                                                          },
                                                          nullptr)});
    }
    ~LogWatch()
    {
        qInstallMessageHandler(previous);
        for (const auto& [domain, id] : handlers)
            g_log_remove_handler(domain, id);
    }
    std::vector<std::pair<const char*, guint>> handlers;
};

const char* stateName(ArticleFetcher::State s)
{
    switch (s) {
    case ArticleFetcher::State::None: return "none";
    case ArticleFetcher::State::Queued: return "queued";
    case ArticleFetcher::State::Running: return "running";
    case ArticleFetcher::State::Complete: return "complete";
    case ArticleFetcher::State::Failed: return "failed";
    case ArticleFetcher::State::OverCap: return "over cap";
    case ArticleFetcher::State::SetAside: return "set aside";
    }
    return "?";
}

}  // namespace

class TestReadingNetwork : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("TELLORA_AUDIO_SINK", "fakesink sync=true"); }

    void originRule_data();
    void originRule();
    void openByFetchState_data();
    void openByFetchState();
    void cutAfterGoodOpen();
    void redirectElsewhere_data();
    void redirectElsewhere();
    void silentServer_data();
    void silentServer();
};

void TestReadingNetwork::originRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("article of the site") << "http://127.0.0.1:8000/Giornali/a/b.mp3" << true;
    QTest::newRow("other port") << "http://127.0.0.1:8001/Giornali/x.mp3" << false;
    QTest::newRow("default port") << "http://127.0.0.1/Giornali/x.mp3" << false;
    QTest::newRow("other host") << "http://127.0.0.2:8000/Giornali/x.mp3" << false;
    QTest::newRow("other scheme") << "https://127.0.0.1:8000/Giornali/x.mp3" << false;
    QTest::newRow("user info") << "http://evil@127.0.0.1:8000/Giornali/x.mp3" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1:8000/Giornali/x.mp3" << false;
    QTest::newRow("local file") << "/tmp/x.mp3" << false;
    QTest::newRow("entry that leaves the host") << "http://127.0.0.1:8000@127.0.0.2/Giornali/x.mp3" << false;
}

void TestReadingNetwork::originRule()
{
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    ArticleFetcher fetcher(QStringLiteral("http://127.0.0.1:8000"));
    QCOMPARE(fetcher.isOfOrigin(address), fetched);
    fetcher.fetch(address);
    QCOMPARE(fetcher.state(address) != ArticleFetcher::State::None, fetched);
    fetcher.dropAll();
    QCOMPARE(fetcher.state(address), ArticleFetcher::State::None);
}

void TestReadingNetwork::openByFetchState_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("state");       // of the fetch when Open comes
    QTest::addColumn<int>("newRequests");     // what the Open itself asks of the site
    QTest::addColumn<QString>("error");       // what a failing Open shows after the address

    const qint64 noCap = ArticleFetcher::DefaultCapBytes;
    QTest::newRow("complete") << "good.mp3" << noCap << "complete" << 0 << "";
    QTest::newRow("running") << "slow.mp3" << noCap << "running" << 0 << "";
    QTest::newRow("failed") << "gone.mp3" << noCap << "failed" << 1 << ": file not found (HTTP 404)";
    QTest::newRow("over the cap") << "good.mp3" << qint64(10 * 1024) << "over cap" << 1
                                  << ": the file is larger than 10 KiB";
    QTest::newRow("local file") << "local" << noCap << "none" << 0 << "";
}

void TestReadingNetwork::openByFetchState()
{
    QFETCH(QString, entry);
    QFETCH(qint64, cap);
    QFETCH(QString, state);
    QFETCH(int, newRequests);
    QFETCH(QString, error);

    QString localPath;
    const QByteArray article = siteArticle(&localPath);
    QVERIFY(!article.isEmpty());
    FaultServer server(article);
    const QString origin = server.origin();
    auto addressOf = [&](const QString& e) {
        return e == QLatin1String("local") ? localPath : origin + QStringLiteral("/Giornali/") + e;
    };

    TMediaPlayer player;
    auto* engine = new GstMediaEngine;
    player.setEngine(std::unique_ptr<IMediaEngine>(engine));
    QStandardItemModel playlist;
    player.prefetchPlaylist(&playlist, origin, addressOf);
    player.fetcher()->setCap(cap);
    LogWatch log;

    playlist.appendRow(new QStandardItem(entry));
    const QString address = addressOf(entry);
    QTRY_COMPARE_WITH_TIMEOUT(QString(stateName(player.fetcher()->state(address))), state, 5000);
    QVERIFY2(log.mediaLines.isEmpty(), "a background fetch reported something by itself");
    if (entry != QLatin1String("local"))
        QTRY_VERIFY(server.hits(entry.toStdString()) > 0);  // the fetch's request has reached it
    const int requestsBefore = server.hits(entry.toStdString());

    player.setFileName(address);
    try {
        openNow(player);
        QVERIFY2(error.isEmpty(), "Open succeeded");
    } catch (const TelloraError& e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot open ") + address + error);
        QVERIFY(!player.isOpen());
        QCOMPARE(server.hits(entry.toStdString()), requestsBefore + newRequests);
        return;
    }
    QCOMPARE(server.hits(entry.toStdString()), requestsBefore + newRequests);
    QCOMPARE(engine->playsFromMemory(), entry != QLatin1String("local"));
    const qint64 length = player.TrackLength();
    QVERIFY(length > 1000);

    // Seeking anywhere is at once and exact, also while the rest is still coming.
    player.setPosition(length / 2);
    QCOMPARE(player.Position(), length / 2);
    player.Play();
    QTRY_VERIFY_WITH_TIMEOUT(player.Position() > length / 2 + 100, 3000);
    QCOMPARE(log.gstComplaints, 0);
}

void TestReadingNetwork::silentServer_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("StopCancTutto") << "stop";
    QTest::newRow("Uscita") << "exit";
    QTest::newRow("close box") << "close";
}

// An article whose server never answers: the Open waits, and meanwhile the event loop turns,
// other input waits its turn, and the three ways out end the wait at once without a box and drop
// what was waiting for the reading they end.
void TestReadingNetwork::silentServer()
{
    QFETCH(QString, action);
    SilentServer silent;
    ReadingWindow live(silent.origin(), std::make_unique<GstMediaEngine>());
    RecordingErrorDisplay& errors = live.errors;
    TFPlayListB& window = *live.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Ui::TFPlayListB* u = window.ui();
    u->ListBox1->addItem(QStringLiteral("muto.mp3"));
    u->ListBox1->addItem(QStringLiteral("muto2.mp3"));
    QGuiApplication::setQuitOnLastWindowClosed(false);  // the test goes on after the window

    int beats = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
    heartbeat.start(10);
    QTest::mouseClick(u->btMCILeggi, Qt::LeftButton);
    QVERIFY(u->MediaPlayer1->isOpenPending());
    QTest::qWait(500);
    QVERIFY2(beats > 10, "the event loop stood still while the Open waited");

    // Input that comes meanwhile waits for the Open to end, and is handled in its turn.
    QTest::mouseClick(u->BitBSucc, Qt::LeftButton);
    QCOMPARE(u->NStrLink->text(), QStringLiteral("1"));
    QVERIFY(window.gate().waiting() > 0);

    QElapsedTimer clock;
    clock.start();
    // Through the window, as the window system delivers a real click.
    auto clickThroughWindow = [&](QWidget* button) {
        const QPoint at = button->mapTo(&window, button->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    };
    if (action == QLatin1String("stop"))
        clickThroughWindow(u->btMCIStop);
    else if (action == QLatin1String("exit"))
        clickThroughWindow(u->Uscita);
    else
        QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent);

    if (action == QLatin1String("stop")) {
        QTRY_COMPARE(u->ListBox1->count(), 0);
        QCOMPARE(live.sounds.played, QStringList({kLogOffSound}));
        QVERIFY(!window.Timer1->isActive());
        QVERIFY(!u->MediaPlayer1->isOpen());
    } else {
        // The window closes (the program's only visible window: the program ends) after its
        // exit steps.
        QTRY_VERIFY(window.isHidden());
        QCOMPARE(u->ListBox1->count(), 0);
    }
    QVERIFY2(clock.elapsed() < 1000, "ending the wait took too long");
    QVERIFY(!u->MediaPlayer1->isOpenPending());
    QCOMPARE(window.gate().waiting(), 0);
    QTest::qWait(100);
    QCOMPARE(u->NStrLink->text(), QStringLiteral("0"));  // "Suc" was dropped with the reading
    QVERIFY2(errors.shown.isEmpty(), qPrintable(errors.shown.join(" | ")));
}

// The data of an article stops for good after a good Open, and every retry gets the cut file
// again: the article ends where its sound stops and the reading goes on with the next one.
void TestReadingNetwork::cutAfterGoodOpen()
{
    const QByteArray article = siteArticle();
    FaultServer server(article);
    ReadingWindow live(server.origin(), std::make_unique<GstMediaEngine>());
    RecordingErrorDisplay& errors = live.errors;
    TFPlayListB& window = *live.window;
    Ui::TFPlayListB* u = window.ui();
    LogWatch log;
    u->ListBox1->addItem(QStringLiteral("cut.mp3"));
    u->ListBox1->addItem(QStringLiteral("good.mp3"));

    QTest::mouseClick(u->btMCILeggi, Qt::LeftButton);
    QCOMPARE(u->NStrLink->text(), QStringLiteral("1"));
    QTRY_VERIFY(window.Timer1->isActive());
    QVERIFY2(errors.shown.isEmpty(), qPrintable(errors.shown.join(" | ")));
    QTRY_COMPARE_WITH_TIMEOUT(u->NStrLink->text(), QStringLiteral("2"), 20000);
    QVERIFY2(errors.shown.isEmpty(), qPrintable(errors.shown.join(" | ")));
    QCOMPARE(log.mediaLines.size(), 1);  // one line for the one failure
    QCOMPARE(log.gstComplaints, 0);
    window.btMCIStopClick(u->btMCIStop);
}

void TestReadingNetwork::redirectElsewhere_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("error");  // of the Open; empty: the start came and plays
    QTest::newRow("the first request") << "away.mp3" << ": redirected away from the news site (not followed)";
    QTest::newRow("the Range request for the rest") << "cutaway.mp3" << "";
}

// A site whose article answers with a redirect to another site: the program follows it on no
// path (the fetch, an Open that reads a fetch under way, the request for the rest of a cut
// file), and the other site hears nothing from it.
void TestReadingNetwork::redirectElsewhere()
{
    QFETCH(QString, entry);
    QFETCH(QString, error);
    LoopbackServer elsewhere("127.0.0.2");
    elsewhere.page("/Giornali/away.mp3", QStringLiteral("not for us"));
    elsewhere.page("/Giornali/cutaway.mp3", QStringLiteral("not for us"));
    QVERIFY(elsewhere.start());
    FaultServer server(siteArticle());
    server.setElsewhere(elsewhere.origin());
    const QString address = server.origin() + QStringLiteral("/Giornali/") + entry;

    TMediaPlayer player;
    auto* engine = new GstMediaEngine;
    player.setEngine(std::unique_ptr<IMediaEngine>(engine));
    QStandardItemModel playlist;
    player.prefetchPlaylist(&playlist, server.origin(),
                            [&](const QString& e) { return server.origin() + QStringLiteral("/Giornali/") + e; });
    LogWatch log;
    // Once by the background fetch, once more by the Open itself.
    playlist.appendRow(new QStandardItem(entry));
    QTRY_COMPARE_WITH_TIMEOUT(player.fetcher()->state(address), ArticleFetcher::State::Failed, 5000);
    QVERIFY(player.fetcher()->copy(address).isNull());
    player.setFileName(address);
    QSignalSpy ended(&player, &TMediaPlayer::Notify);
    try {
        openNow(player);
        QVERIFY2(error.isEmpty(), "Open succeeded");
        player.Play();
        // What came plays, then the article ends where its data stopped.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        QTRY_COMPARE(log.mediaLines.size(), 1);
    } catch (const TelloraError& e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot open ") + address + error);
    }
    QTest::qWait(100);
    QCOMPARE(elsewhere.requests(), QStringList());
    QCOMPARE(log.gstComplaints, 0);
}

TELLORA_TEST_MAIN(TestReadingNetwork)
#include "test_reading_network.moc"
