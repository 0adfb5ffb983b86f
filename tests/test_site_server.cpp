// The demo site server tellora-site: ranges, traversal refusals, MIME types, 404, HEAD, log,
// clean stop. Requests go over a raw TCP socket so that the request target is sent exactly as
// written (no client-side normalisation of "..").
#include "support/SiteServer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

namespace {

struct HttpReply {
    bool ok = false;  // a complete reply arrived
    int status = 0;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
};

HttpReply rawRequest(int port, const QByteArray& method, const QByteArray& target,
                     const QList<QPair<QByteArray, QByteArray>>& extra = {})
{
    HttpReply r;
    QTcpSocket sock;
    sock.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!sock.waitForConnected(3000)) return r;
    QByteArray req = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& h : extra) req += h.first + ": " + h.second + "\r\n";
    req += "\r\n";
    sock.write(req);
    QByteArray data;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (!sock.waitForReadyRead(200) && sock.state() != QAbstractSocket::ConnectedState) break;
        data += sock.readAll();
    }
    data += sock.readAll();
    const int sep = data.indexOf("\r\n\r\n");
    if (sep < 0) return r;
    const QList<QByteArray> lines = data.left(sep).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    r.status = statusLine.value(1).toInt();
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    r.body = data.mid(sep + 4);
    r.ok = true;
    return r;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestSiteServer : public QObject {
    Q_OBJECT

private:
    SiteServer m_server;
    QString m_mp3Path;  // "/Giornali/<paper>/<article>.mp3"
    QByteArray m_mp3;   // its content on disk

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), "tellora-site did not start");
        QVERIFY(m_server.origin().startsWith(QStringLiteral("http://127.0.0.1:")));
        const QStringList articles = SiteServer::articles();
        QVERIFY2(!articles.isEmpty(), "articles.txt missing or empty");
        m_mp3Path = QStringLiteral("/Giornali/") + articles.first();
        m_mp3 = readAll(m_server.root() + m_mp3Path);
        QVERIFY2(m_mp3.size() > 4000, "first article MP3 missing or too small for the range cases");
    }

    void homePageIsHtml()
    {
        const HttpReply r = rawRequest(m_server.port(), "GET", "/page15tellora_menu_acc.html");
        QVERIFY(r.ok);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
        QCOMPARE(r.body, readAll(m_server.root() + "/page15tellora_menu_acc.html"));
    }

    void mp3IsAudioMpeg()
    {
        const HttpReply r = rawRequest(m_server.port(), "GET", m_mp3Path.toUtf8());
        QVERIFY(r.ok);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(r.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(r.body, m_mp3);
    }

    void cssIsTextCss()
    {
        const HttpReply r = rawRequest(m_server.port(), "GET", "/css/tellora.css");
        QCOMPARE(r.status, 200);
        QVERIFY(r.header("Content-Type").startsWith("text/css"));
    }

    void ranges_data()
    {
        // start < 0: counted from the end; length -1: to the end of the file.
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::newRow("first bytes") << QByteArray("bytes=0-99") << 206 << qint64(0) << qint64(100);
        QTest::newRow("middle") << QByteArray("bytes=1000-2999") << 206 << qint64(1000) << qint64(2000);
        QTest::newRow("suffix") << QByteArray("bytes=-500") << 206 << qint64(-500) << qint64(500);
        QTest::newRow("open-ended") << QByteArray("bytes=100-") << 206 << qint64(100) << qint64(-1);
        QTest::newRow("end clamped") << QByteArray("bytes=10-99999999") << 206 << qint64(10) << qint64(-1);
        QTest::newRow("suffix longer than file") << QByteArray("bytes=-99999999") << 206 << qint64(0) << qint64(-1);
        QTest::newRow("single last byte") << QByteArray("bytes=-1") << 206 << qint64(-1) << qint64(1);
        QTest::newRow("past the end") << QByteArray("bytes=99999999-") << 416 << qint64(0) << qint64(0);
        QTest::newRow("past the end, closed") << QByteArray("bytes=99999999-99999999") << 416 << qint64(0) << qint64(0);
    }

    void ranges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        const qint64 size = m_mp3.size();
        const HttpReply r = rawRequest(m_server.port(), "GET", m_mp3Path.toUtf8(), {{"Range", range}});
        QVERIFY(r.ok);
        QCOMPARE(r.status, status);
        if (status == 416) {
            QCOMPARE(r.header("Content-Range"), QByteArray("bytes */") + QByteArray::number(size));
            return;
        }
        const qint64 first = start < 0 ? size + start : start;
        const qint64 len = length < 0 ? size - first : length;
        QCOMPARE(r.header("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(r.header("Content-Length").toLongLong(), len);
        QCOMPARE(r.header("Content-Range"), QByteArray("bytes ") + QByteArray::number(first) + '-' +
                                                 QByteArray::number(first + len - 1) + '/' +
                                                 QByteArray::number(size));
        QCOMPARE(r.body.size(), len);
        QVERIFY(r.body == m_mp3.mid(first, len));
    }

    void traversalRefused_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("dot-dot") << QByteArray("/../etc/passwd");
        QTest::newRow("deep dot-dot") << QByteArray("/Giornali/../../../../etc/passwd");
        QTest::newRow("encoded dot-dot") << QByteArray("/%2e%2e/%2e%2e/etc/passwd");
        QTest::newRow("encoded upper") << QByteArray("/%2E%2E/%2E%2E/etc/passwd");
        QTest::newRow("encoded slashes") << QByteArray("/Giornali/..%2f..%2f..%2fetc/passwd");
        QTest::newRow("backslashes") << QByteArray("/Giornali/..\\..\\..\\etc\\passwd");
        QTest::newRow("encoded backslashes") << QByteArray("/Giornali/..%5c..%5c..%5cetc%5cpasswd");
        QTest::newRow("absolute after slash") << QByteArray("//etc/passwd");
        QTest::newRow("no leading slash") << QByteArray("etc/passwd");
    }

    void traversalRefused()
    {
        QFETCH(QByteArray, target);
        const HttpReply r = rawRequest(m_server.port(), "GET", target);
        if (r.ok) {
            QVERIFY2(r.status == 400 || r.status == 403 || r.status == 404,
                     qPrintable(QStringLiteral("status %1").arg(r.status)));
            QVERIFY(!r.body.contains("root:"));
        }
        // No reply at all (connection dropped) is a refusal too; the server must still answer.
        QCOMPARE(rawRequest(m_server.port(), "GET", "/page15tellora_menu_acc.html").status, 200);
    }

    void symlinksOutOfTheRootRefused()
    {
        QTemporaryDir outside;
        QTemporaryDir root;
        QVERIFY(outside.isValid() && root.isValid());
        {
            QFile secret(outside.filePath("secret.txt"));
            QVERIFY(secret.open(QIODevice::WriteOnly));
            secret.write("root:x:0:0 segreto\n");
            QFile index(root.filePath("index.html"));
            QVERIFY(index.open(QIODevice::WriteOnly));
            index.write("<html><body>ok</body></html>\n");
            QDir(root.path()).mkpath("dentro");
            QFile inner(root.filePath("dentro/pagina.html"));
            QVERIFY(inner.open(QIODevice::WriteOnly));
            inner.write("<p>dentro</p>\n");
        }
        QVERIFY(QFile::link(outside.filePath("secret.txt"), root.filePath("fuga.txt")));
        QVERIFY(QFile::link(outside.path(), root.filePath("fugadir")));
        QVERIFY(QFile::link(root.filePath("dentro"), root.filePath("scorciatoia")));

        SiteServer server(root.path());
        QVERIFY(server.start());
        for (const QByteArray& target : {QByteArray("/fuga.txt"), QByteArray("/fugadir/secret.txt"),
                                        QByteArray("/fugadir/"), QByteArray("/fugadir")}) {
            const HttpReply r = rawRequest(server.port(), "GET", target);
            QVERIFY(r.ok);
            QVERIFY2(r.status == 403 || r.status == 404, target.constData());
            QVERIFY(!r.body.contains("segreto"));
        }
        // A link that stays inside the root is served; "/" gives index.html.
        QCOMPARE(rawRequest(server.port(), "GET", "/scorciatoia/pagina.html").status, 200);
        const HttpReply home = rawRequest(server.port(), "GET", "/");
        QCOMPARE(home.status, 200);
        QVERIFY(home.body.contains("ok"));
    }

    void missingFileIs404()
    {
        QCOMPARE(rawRequest(m_server.port(), "GET", "/Giornali/nessuno/art99.mp3").status, 404);
        QCOMPARE(rawRequest(m_server.port(), "GET", "/nonesiste.html").status, 404);
        // A folder without index.html.
        QCOMPARE(rawRequest(m_server.port(), "GET", "/Giornali/").status, 404);
    }

    void head()
    {
        const HttpReply r = rawRequest(m_server.port(), "HEAD", m_mp3Path.toUtf8());
        QVERIFY(r.ok);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("audio/mpeg"));
        QCOMPARE(r.header("Content-Length").toLongLong(), qint64(m_mp3.size()));
        QVERIFY(r.body.isEmpty());
    }

    void logLines()
    {
        rawRequest(m_server.port(), "GET", m_mp3Path.toUtf8(), {{"Range", "bytes=0-11"}});
        const QRegularExpression ranged(QStringLiteral("^GET %1 206 12 bytes=0-11$")
                                            .arg(QRegularExpression::escape(m_mp3Path)));
        QVERIFY2(m_server.waitForLogLine(ranged, 5000), qPrintable(m_server.requestLog().join('\n')));
        rawRequest(m_server.port(), "GET", "/page15tellora_menu_acc.html");
        QVERIFY(m_server.waitForLogLine(
            QRegularExpression(QStringLiteral("^GET /page15tellora_menu_acc.html 200 \\d+ -$")), 5000));
        QVERIFY(m_server.waitForLogLine(QRegularExpression(QStringLiteral("^GET /nonesiste.html 404 ")), 5000));
        QVERIFY(m_server.waitForLogLine(QRegularExpression(QStringLiteral("^HEAD \\S+ 200 0 -$")), 5000));
    }

    void gstreamerSeesSeekableAudio()
    {
        gst_init(nullptr, nullptr);
        GError* err = nullptr;
        GstDiscoverer* disc = gst_discoverer_new(10 * GST_SECOND, &err);
        QVERIFY(disc);
        const QByteArray uri = (m_server.origin() + m_mp3Path).toUtf8();
        GstDiscovererInfo* info = gst_discoverer_discover_uri(disc, uri.constData(), &err);
        QVERIFY2(info, err ? err->message : "no info");
        QCOMPARE(int(gst_discoverer_info_get_result(info)), int(GST_DISCOVERER_OK));
        QVERIFY(gst_discoverer_info_get_duration(info) > 0);
        QVERIFY(gst_discoverer_info_get_seekable(info));
        g_object_unref(info);
        g_object_unref(disc);
        if (err) g_error_free(err);
    }

    void stopsCleanlyOnSigterm()
    {
        SiteServer server;
        QVERIFY(server.start());
        QCOMPARE(rawRequest(server.port(), "GET", "/").status, 200);
        QVERIFY(server.stop());  // SIGTERM; true only for exit code 0
        QVERIFY(!server.isRunning());
    }
};

TELLORA_TEST_MAIN(TestSiteServer)
#include "test_site_server.moc"
