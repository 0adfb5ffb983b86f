// A fetch that is let go of lets its connection go at once: articles whose server never answers,
// or stops in the middle, cost their own reading and nothing else of the site. Also the fetcher's
// limit of two fetches at a time.
#include "reading/ArticleBytes.h"
#include "reading/ArticleFetcher.h"
#include "reading/TMediaPlayer.h"
#include "support/FakeMediaEngine.h"
#include "support/HoldingServer.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// An article's bytes, large enough to come in several reads.
QByteArray makeArticle()
{
    QByteArray bytes(120000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

// Waits until the site holds the request for `address` and, from a server that went quiet
// mid-body, the part it sent has reached the copy.
bool waitUntilHeld(const HoldingServer& site, ArticleFetcher& fetcher, const QString& address)
{
    const QString request = QStringLiteral("GET ") + QUrl(address).path();
    return QTest::qWaitFor([&] { return site.requests().contains(request); }, 5000)
        && (!address.contains(QLatin1String("/quiet"))
            || QTest::qWaitFor([&] { return fetcher.bytesFor(address)->size() > 0; }, 5000));
}

}  // namespace

class TestAbandonedFetches : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A reply read after it was let go makes Qt print "QIODevice::read ...: device not open".
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QIODevice"))); }

    void connectionsFreed_data();
    void connectionsFreed();
    void twoAtATime();
    void askedForOnce();
};

// Columns: how the fetches come to be let go of, what the held article's server does, and how
// many such fetches there are before the good article is asked for.
//   StopCancTutto  the reading's steps on the player: an article picked, its Open under way, then
//                  the player closed and the playlist emptied (each fetch dropped with all copies);
//   Open abandoned a player without a playlist, its Open under way, then closed;
//   timed out      the fetcher itself gives up on a server that stays quiet, or refuses an
//                  error answer ("gone": a 404 whose page stops coming) as soon as it begins,
//                  long before the quiet timeout would end it.
void TestAbandonedFetches::connectionsFreed_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("fetches");
    for (const char* how : {"StopCancTutto", "Open abandoned", "timed out"})
        for (const char* held : {"silent", "quiet"})
            for (int fetches : {1, 6, 12})
                QTest::addRow("%s, %s, %d", how, held, fetches) << QString::fromLatin1(how) << QString::fromLatin1(held)
                                                              << fetches;
    for (int fetches : {1, 12})
        QTest::addRow("timed out, gone, %d", fetches) << QStringLiteral("timed out") << QStringLiteral("gone") << fetches;
}

void TestAbandonedFetches::connectionsFreed()
{
    QFETCH(QString, how);
    QFETCH(QString, held);
    QFETCH(int, fetches);

    const QByteArray article = makeArticle();
    HoldingServer site(article);
    QVERIFY(site.isListening());
    auto addressOf = [&](const QString& entry) { return site.origin() + QStringLiteral("/Giornali/") + entry; };
    auto heldEntry = [&](int i) { return held + QStringLiteral("-%1.mp3").arg(i); };
    const QString good = addressOf(QStringLiteral("ok.mp3"));

    QListWidget playlist;
    TMediaPlayer player;
    FakeMediaEngine* engine = FakeMediaEngine::install(player);
    engine->holdOpens(true);
    ArticleFetcher alone(site.origin());
    // An error answer is refused on its headers: the quiet timeout must not be what ends it.
    alone.setQuietTimeout(held == QLatin1String("gone") ? 10000 : 300);

    ArticleFetcher* fetcher = nullptr;
    if (how == QLatin1String("StopCancTutto")) {
        player.prefetchPlaylist(playlist.model(), site.origin(), addressOf);
        fetcher = player.fetcher();
        for (int i = 0; i < fetches; ++i) {
            playlist.addItem(heldEntry(i));
            player.setFileName(addressOf(heldEntry(i)));
            player.Open();
            QVERIFY(player.isOpenPending());
            QVERIFY(waitUntilHeld(site, *fetcher, player.FileName()));
            player.Close();
            playlist.clear();
        }
    } else if (how == QLatin1String("Open abandoned")) {
        for (int i = 0; i < fetches; ++i) {
            player.setFileName(addressOf(heldEntry(i)));
            player.Open();
            QVERIFY(player.isOpenPending());
            fetcher = player.fetcher();
            QVERIFY(fetcher);
            QVERIFY(waitUntilHeld(site, *fetcher, player.FileName()));
            // Every other one abandoned by the next Open, the rest by a Close.
            if (i % 2 == 1 || i + 1 == fetches)
                player.Close();
        }
    } else {
        fetcher = &alone;
        QSignalSpy settled(fetcher, &ArticleFetcher::settled);
        for (int i = 0; i < fetches; ++i)
            fetcher->bytesFor(addressOf(heldEntry(i)));
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), fetches, 5000);
        for (const QList<QVariant>& s : settled)
            QCOMPARE(s.at(1).value<ArticleFetcher::State>(), ArticleFetcher::State::Failed);
    }

    // The site sees every held connection hung up, at once.
    QTRY_COMPARE_WITH_TIMEOUT(site.heldOpen(), 0, 500);

    // A good article of the same site is asked for and comes as from a fresh program.
    QElapsedTimer clock;
    clock.start();
    if (how == QLatin1String("StopCancTutto")) {
        playlist.addItem(QStringLiteral("ok.mp3"));
    } else if (how == QLatin1String("Open abandoned")) {
        player.setFileName(good);
        player.Open();
        fetcher = player.fetcher();
    } else {
        fetcher->fetch(good);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fetcher->state(good), ArticleFetcher::State::Complete, 1000);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(fetcher->copy(good), article);
    QVERIFY(site.requests().contains(QStringLiteral("GET /Giornali/ok.mp3")));
}

// Fetches run two at a time: while two are held, the site sees no third request; once they end
// (here the fetcher gives up on them), the one that waited goes out and completes.
void TestAbandonedFetches::twoAtATime()
{
    const QByteArray article = makeArticle();
    HoldingServer site(article);
    QVERIFY(site.isListening());
    const QString a = site.origin() + QStringLiteral("/Giornali/silent-a.mp3");
    const QString b = site.origin() + QStringLiteral("/Giornali/silent-b.mp3");
    const QString c = site.origin() + QStringLiteral("/Giornali/ok.mp3");
    ArticleFetcher fetcher(site.origin());
    fetcher.setQuietTimeout(1000);
    for (const QString& address : {a, b, c})
        fetcher.fetch(address);
    QTRY_COMPARE(site.heldOpen(), 2);
    QTest::qWait(300);
    // The two go out on connections of their own: either may reach the site first.
    QStringList requests = site.requests();
    requests.sort();
    QCOMPARE(requests, QStringList({"GET /Giornali/silent-a.mp3", "GET /Giornali/silent-b.mp3"}));
    QCOMPARE(fetcher.state(c), ArticleFetcher::State::Queued);

    QTRY_COMPARE_WITH_TIMEOUT(fetcher.state(c), ArticleFetcher::State::Complete, 3000);
    QCOMPARE(fetcher.state(a), ArticleFetcher::State::Failed);
    QCOMPARE(fetcher.state(b), ArticleFetcher::State::Failed);
    QCOMPARE(fetcher.copy(c), article);
}

// A fetch asked for in the background is sent once the handler that asked is over; an Open that
// wants it meanwhile sends it at once, and it is still asked of the site only once. One let go of
// before it was sent is never asked for.
void TestAbandonedFetches::askedForOnce()
{
    const QByteArray article = makeArticle();
    HoldingServer site(article);
    QVERIFY(site.isListening());
    const QString wanted = site.origin() + QStringLiteral("/Giornali/wanted.mp3");
    const QString later = site.origin() + QStringLiteral("/Giornali/later.mp3");
    const QString dropped = site.origin() + QStringLiteral("/Giornali/dropped.mp3");
    ArticleFetcher fetcher(site.origin());
    for (const QString& address : {wanted, dropped, later})
        fetcher.fetch(address);
    fetcher.drop(dropped);
    QCOMPARE(fetcher.state(wanted), ArticleFetcher::State::Running);
    QCOMPARE(fetcher.state(later), ArticleFetcher::State::Running);
    const std::shared_ptr<ArticleBytes> bytes = fetcher.bytesFor(wanted);
    QVERIFY(bytes);

    QTRY_COMPARE(fetcher.state(wanted), ArticleFetcher::State::Complete);
    QTRY_COMPARE(fetcher.state(later), ArticleFetcher::State::Complete);
    QCOMPARE(fetcher.copy(wanted), article);
    QTest::qWait(100);
    QStringList requests = site.requests();
    requests.sort();
    QCOMPARE(requests, QStringList({"GET /Giornali/later.mp3", "GET /Giornali/wanted.mp3"}));
}

TELLORA_TEST_MAIN(TestAbandonedFetches)
#include "test_abandoned_fetches.moc"
