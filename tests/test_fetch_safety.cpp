// What the background fetch of an article keeps whatever the site answers: it reads only from
// the site's origin, and a copy it calls complete is the file, byte for byte.
#include "reading/ArticleFetcher.h"
#include "support/ArticleServer.h"
#include "support/LoopbackServer.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>

namespace {

// An article's bytes: not compressible to nothing, large enough to come in many reads.
QByteArray makeArticle()
{
    QByteArray bytes;
    bytes.reserve(150000);
    quint32 x = 2463534242u;
    while (bytes.size() < 150000) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes += char(bytes.size() % 7 == 0 ? 'A' : x & 0xff);
    }
    return bytes;
}

QByteArray gzipped(const QByteArray& bytes)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    if (!gzip.waitForStarted())
        return {};
    gzip.write(bytes);
    gzip.closeWriteChannel();
    gzip.waitForFinished();
    return gzip.readAllStandardOutput();
}

// "127.0.0.1:8000" of "http://127.0.0.1:8000".
QString hostAndPort(const QString& origin)
{
    return QUrl(origin).authority();
}

QString stateName(ArticleFetcher::State s)
{
    switch (s) {
    case ArticleFetcher::State::None: return QStringLiteral("none");
    case ArticleFetcher::State::Queued: return QStringLiteral("queued");
    case ArticleFetcher::State::Running: return QStringLiteral("running");
    case ArticleFetcher::State::Complete: return QStringLiteral("complete");
    case ArticleFetcher::State::Failed: return QStringLiteral("failed");
    case ArticleFetcher::State::OverCap: return QStringLiteral("over cap");
    case ArticleFetcher::State::SetAside: return QStringLiteral("set aside");
    }
    return QStringLiteral("?");
}

// A redirect as sites send it, with a little page for browsers that do not follow it.
void redirect(httplib::Response& res, const QString& location)
{
    res.set_redirect(location.toStdString(), 302);
    res.set_content("<html><body><a href=\"" + location.toStdString() + "\">moved</a></body></html>",
                    "text/html");
}

// Fetches `address` and waits for the fetch to settle (when it was taken at all); returns the
// state it settled in.
QString fetchAndSettle(ArticleFetcher& fetcher, const QString& address)
{
    QSignalSpy settled(&fetcher, &ArticleFetcher::settled);
    fetcher.fetch(address);
    if (fetcher.state(address) == ArticleFetcher::State::None)
        return stateName(ArticleFetcher::State::None);
    if (!settled.wait(15000))
        return QStringLiteral("never settled, ") + stateName(fetcher.state(address));
    QTest::qWait(50);  // a second report would come now
    if (settled.count() != 1)
        return QStringLiteral("settled %1 times").arg(settled.count());
    const auto reported = settled.at(0).at(1).value<ArticleFetcher::State>();
    if (settled.at(0).at(0).toString() != address || reported != fetcher.state(address))
        return QStringLiteral("reported %1 but is %2").arg(stateName(reported), stateName(fetcher.state(address)));
    return stateName(reported);
}

}  // namespace

class TestFetchSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An error answer let go of while its headers are being told made Qt's network layer report
    // the reply's end twice ("Internal problem, this method must only be called once").
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QNetworkReply"))); }

    void whatTheSiteAnswers_data();
    void whatTheSiteAnswers();
    void copyCutShort_data();
    void copyCutShort();
};

// Columns: the path asked for on the site (or a whole address, with %1 for the site's origin),
// the cap, the state the fetch ends in, and whether the copy then holds the file (or nothing).
void TestFetchSafety::whatTheSiteAnswers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("hasCopy");

    const qint64 size = makeArticle().size();
    const qint64 noCap = ArticleFetcher::DefaultCapBytes;
    QTest::newRow("200") << "/Giornali/ok.mp3" << noCap << "complete" << true;
    QTest::newRow("302 to the same origin") << "/Giornali/same.mp3" << noCap << "complete" << true;
    QTest::newRow("302 to another loopback origin") << "/Giornali/away.mp3" << noCap << "failed" << false;
    QTest::newRow("302 to another origin, scheme-relative")
        << "/Giornali/away-relative.mp3" << noCap << "failed" << false;
    QTest::newRow("302 within the origin, then away") << "/Giornali/hop.mp3" << noCap << "failed" << false;
    QTest::newRow("302 to file:") << "/Giornali/file.mp3" << noCap << "failed" << false;
    QTest::newRow("302 to a custom scheme") << "/Giornali/custom.mp3" << noCap << "failed" << false;
    QTest::newRow("user info in the address")
        << "http://reader:secret@%1/Giornali/ok.mp3" << noCap << "none" << false;
    QTest::newRow("compressed body") << "/Giornali/gzip.mp3" << noCap << "failed" << false;
    QTest::newRow("exactly the cap") << "/Giornali/ok.mp3" << size << "complete" << true;
    QTest::newRow("longer than the cap") << "/Giornali/ok.mp3" << size - 1 << "over cap" << false;
    QTest::newRow("longer than the cap, length not announced")
        << "/Giornali/chunked.mp3" << size - 1 << "over cap" << false;
}

void TestFetchSafety::whatTheSiteAnswers()
{
    QFETCH(QString, address);
    QFETCH(qint64, cap);
    QFETCH(QString, state);
    QFETCH(bool, hasCopy);

    const QByteArray article = makeArticle();
    const std::string body = article.toStdString();
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write(article);
    local.flush();

    // Another origin on loopback: whatever the site says, it must never be asked for anything.
    LoopbackServer other("127.0.0.2");
    other.page("/Giornali/ok.mp3", QStringLiteral("<html>elsewhere</html>"));
    QVERIFY(other.start());

    ArticleServer site;
    auto answer = [&](const std::string& path, std::function<void(httplib::Response&)> f) {
        site.on(path, [f](const httplib::Request&, httplib::Response& res) { f(res); });
    };
    answer("/Giornali/ok.mp3", [&](httplib::Response& res) { res.set_content(body, "audio/mpeg"); });
    answer("/Giornali/same.mp3", [&](httplib::Response& res) { redirect(res, site.origin() + "/Giornali/ok.mp3"); });
    answer("/Giornali/away.mp3", [&](httplib::Response& res) { redirect(res, other.origin() + "/Giornali/ok.mp3"); });
    answer("/Giornali/away-relative.mp3",
           [&](httplib::Response& res) { redirect(res, "//" + hostAndPort(other.origin()) + "/Giornali/ok.mp3"); });
    answer("/Giornali/hop.mp3", [&](httplib::Response& res) { redirect(res, QStringLiteral("/Giornali/away.mp3")); });
    answer("/Giornali/file.mp3",
           [&](httplib::Response& res) { redirect(res, QUrl::fromLocalFile(local.fileName()).toString()); });
    answer("/Giornali/custom.mp3", [&](httplib::Response& res) {
        redirect(res, "tellora-x://" + hostAndPort(site.origin()) + "/Giornali/ok.mp3");
    });
    const std::string compressed = gzipped(article).toStdString();
    QVERIFY(!compressed.empty());
    answer("/Giornali/gzip.mp3", [&](httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(compressed, "audio/mpeg");
    });
    answer("/Giornali/chunked.mp3", [&](httplib::Response& res) {
        res.set_chunked_content_provider("audio/mpeg", [&](size_t offset, httplib::DataSink& sink) {
            if (offset < body.size())
                return sink.write(body.data() + offset, std::min<size_t>(4096, body.size() - offset));
            sink.done();
            return true;
        });
    });
    QVERIFY(site.start());

    const QString target = address.startsWith(QLatin1Char('/'))
        ? site.origin() + address
        : address.arg(hostAndPort(site.origin()));
    ArticleFetcher fetcher(site.origin());
    fetcher.setCap(cap);
    QCOMPARE(fetchAndSettle(fetcher, target), state);

    const QByteArray copy = fetcher.copy(target);
    if (hasCopy) {
        QCOMPARE(copy.size(), article.size());
        QVERIFY2(copy == article, "the copy is not the file");
    } else {
        QVERIFY2(copy.isNull(), qPrintable(QStringLiteral("a copy of %1 bytes").arg(copy.size())));
    }
    if (state == QLatin1String("none")) {
        QTest::qWait(200);
        QCOMPARE(site.requests(), QStringList());
    }
    QCOMPARE(other.requests(), QStringList());
}

// The file's first answer is cut short: 60 % of it sent (or all but its last byte), then the
// connection dropped, either after the whole length was announced or in the middle of a chunked
// answer. The columns say how the site answers the fetch's Range request for the rest. Only a
// copy that ends up equal to the file may be complete.
void TestFetchSafety::copyCutShort_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("retry");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("hasCopy");
    QTest::addColumn<bool>("oneShort");  // the first answer stops one byte short, not at 60 %

    QTest::newRow("206 with the rest") << false << "206 rest" << "complete" << true << false;
    QTest::newRow("200 with the whole file") << false << "200 whole" << "complete" << true << false;
    QTest::newRow("416") << false << "416" << "failed" << false << false;
    QTest::newRow("500") << false << "500" << "failed" << false << false;
    QTest::newRow("200 with the cut file again") << false << "200 cut" << "failed" << false << false;
    QTest::newRow("206 with the rest, cut again") << false << "206 cut" << "failed" << false << false;
    QTest::newRow("206 from the start, as long as the rest") << false << "206 from 0" << "failed" << false << false;
    QTest::newRow("206 shorter than its Content-Range, ending well") << false << "206 short" << "failed" << false << false;
    QTest::newRow("206 one byte short of its Content-Range, ending well") << false << "206 one short" << "failed" << false << false;
    QTest::newRow("cut before the first byte") << false << "cut at 0" << "failed" << false << false;
    QTest::newRow("chunked, 206 with the rest") << true << "206 rest" << "complete" << true << false;
    QTest::newRow("chunked, 200 with the whole file") << true << "200 whole" << "complete" << true << false;
    QTest::newRow("chunked, 500") << true << "500" << "failed" << false << false;
    QTest::newRow("chunked, cut again") << true << "200 cut" << "failed" << false << false;
    QTest::newRow("one byte short, then 500") << false << "500" << "failed" << false << true;
    QTest::newRow("one byte short, then 206 with the last byte") << false << "206 rest" << "complete" << true << true;
    QTest::newRow("chunked, 206 shorter than its Content-Range") << true << "206 short" << "failed" << false << false;
}

void TestFetchSafety::copyCutShort()
{
    QFETCH(bool, chunked);
    QFETCH(QString, retry);
    QFETCH(QString, state);
    QFETCH(bool, hasCopy);
    QFETCH(bool, oneShort);

    const QByteArray article = makeArticle();
    const std::string body = article.toStdString();
    const size_t cut = retry == QLatin1String("cut at 0") ? 0 : oneShort ? body.size() - 1 : body.size() * 6 / 10;
    auto serveCut = [&](httplib::Response& res) {
        if (chunked)
            ArticleServer::serveCutChunked(res, body, cut);
        else
            ArticleServer::serveCut(res, body, cut);
    };

    ArticleServer site;
    site.on("/Giornali/cut.mp3", [&](const httplib::Request& req, httplib::Response& res) {
        const long long from = ArticleServer::rangeStart(req);
        if (from < 0) {
            serveCut(res);
            return;
        }
        if (retry == QLatin1String("206 rest") || retry == QLatin1String("206 cut")) {
            if (size_t(from) >= body.size()) {
                res.status = 416;
                return;
            }
            const size_t rest = body.size() - size_t(from);
            ArticleServer::serveRest(res, body, size_t(from), retry == QLatin1String("206 cut") ? rest / 2 : rest);
        } else if (retry == QLatin1String("206 from 0")) {
            // As many bytes as were missing, but from the start: joined to the copy they would
            // make a file of the right length and the wrong content.
            const size_t missing = body.size() - size_t(from);
            res.status = 206;
            res.set_header("Content-Range",
                           "bytes 0-" + std::to_string(missing - 1) + "/" + std::to_string(body.size()));
            res.set_content(body.substr(0, missing), "audio/mpeg");
        } else if (retry == QLatin1String("206 short") || retry == QLatin1String("206 one short")) {
            // The rest announced in Content-Range, but half of it (or all but its last byte)
            // sent, with a Content-Length that says so: an answer that ends well and still leaves
            // the file short.
            const size_t rest = body.size() - size_t(from);
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1)
                                                + "/" + std::to_string(body.size()));
            res.set_content(body.substr(size_t(from), retry == QLatin1String("206 short") ? rest / 2 : rest - 1),
                            "audio/mpeg");
        } else if (retry == QLatin1String("200 whole")) {
            res.set_content(body, "audio/mpeg");
        } else if (retry == QLatin1String("200 cut")) {
            serveCut(res);
        } else if (retry == QLatin1String("416")) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
        } else {
            res.status = 500;
            res.set_content("broken", "text/plain");
        }
    });
    QVERIFY(site.start());

    const QString address = site.origin() + QStringLiteral("/Giornali/cut.mp3");
    ArticleFetcher fetcher(site.origin());
    // Read while it comes, as an Open does.
    const std::shared_ptr<ArticleBytes> reader = fetcher.bytesFor(address);
    QCOMPARE(fetchAndSettle(fetcher, address), state);

    const QByteArray copy = fetcher.copy(address);
    if (hasCopy) {
        QCOMPARE(copy.size(), article.size());
        QVERIFY2(copy == article, "the copy is not the file");
        QVERIFY(reader->whole() == article);
    } else {
        QVERIFY2(copy.isNull(), qPrintable(QStringLiteral("a copy of %1 bytes").arg(copy.size())));
        QCOMPARE(reader->status(), ArticleBytes::Status::Failed);
        QVERIFY(reader->whole().isNull());
    }
    // The rest is asked for from where the copy was cut. (The network layer may send an
    // interrupted request once more by itself: how often each one comes is not ours.)
    const QString plain = QStringLiteral("GET /Giornali/cut.mp3");
    const QString rest = plain + QStringLiteral(" Range: bytes=%1-").arg(cut);
    const QStringList requests = site.requests();
    QCOMPARE(requests.value(0), plain);
    for (const QString& r : requests)
        QVERIFY2(r == plain || r == rest, qPrintable(requests.join(" | ")));
}

TELLORA_TEST_MAIN(TestFetchSafety)
#include "test_fetch_safety.moc"
