#pragma once
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Runs the demo site server (tellora-site) on a free loopback port for one test.
//
//   SiteServer server;               // or SiteServer server(someRootDir);
//   QVERIFY(server.start());         // waits (up to ~10 s) for "listening on ..."
//   QUrl home(server.origin() + "/page15tellora_menu_acc.html");
//   QVERIFY(server.waitForLogLine(QRegularExpression("^GET /Giornali/\\S+ 200 "), 5000));
//
// The server is stopped (SIGTERM, then kill) by the destructor.
class SiteServer {
public:
    explicit SiteServer(const QString& root = QStringLiteral(TELLORA_SITE_ROOT));
    ~SiteServer();
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    // Starts the server; true once its first line names the origin.
    bool start();
    // Stops the server (also done by the destructor); true when it ended with exit code 0.
    bool stop();
    bool isRunning() const;

    // "http://127.0.0.1:<port>", empty before a successful start().
    QString origin() const { return m_origin; }
    int port() const { return m_port; }
    QString root() const { return m_root; }

    // The request log lines printed so far ("GET /path 200 1234 -"), without the first line.
    QStringList requestLog();
    // Waits (running the event loop) until a log line matches; true if one did, earlier lines
    // included.
    bool waitForLogLine(const QRegularExpression& pattern, int timeoutMs);
    // Anything the server wrote on stderr.
    QString errorOutput();

    // Article paths ("vocevalbrina/art01.mp3"), in page order, from <root>/articles.txt.
    static QStringList articles(const QString& root = QStringLiteral(TELLORA_SITE_ROOT));

private:
    void readOutput();

    QString m_root;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_log;
    QString m_stderr;
    QString m_origin;
    int m_port = 0;
    bool m_gotFirstLine = false;
};
