#pragma once
#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>
#include <string>
#include <thread>

// A small web server inside the test, on a loopback address of choice (127.0.0.2 is another
// origin than 127.0.0.1), with pages and redirects set up before start() and a log of the
// requests it received ("GET /path").
class LoopbackServer {
public:
    explicit LoopbackServer(std::string host = "127.0.0.1") : m_host(std::move(host))
    {
        m_server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
            log(QString::fromStdString(req.method + " " + req.path));
        });
    }
    ~LoopbackServer()
    {
        // Ends the blocking listen so that the join can return; after an earlier stop() there is
        // nothing left to join.
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void page(const std::string& path, const QString& html)
    {
        m_server.Get(path, [body = html.toStdString()](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/html; charset=utf-8");
        });
    }
    // Any answer: the bytes and their type.
    void content(const std::string& path, const QByteArray& body, const std::string& type)
    {
        m_server.Get(path, [body = body.toStdString(), type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, type.c_str());
        });
    }
    void redirect(const std::string& path, const QString& location)
    {
        m_server.Get(path, [to = location.toStdString()](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(to, 302);
        });
    }

    bool start()
    {
        // Bound here, not on the thread, so the port is known once start() returns.
        m_port = m_server.bind_to_any_port(m_host);
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        return true;
    }
    // Stops answering: later connections are refused.
    void stop()
    {
        // The port number is kept, so origin() still names the address that now refuses.
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    QString origin() const { return QStringLiteral("http://%1:%2").arg(QString::fromStdString(m_host)).arg(m_port); }
    int port() const { return m_port; }
    QStringList requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

protected:
    void log(const QString& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests << line;
    }
    httplib::Server m_server;

private:
    std::string m_host;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    QStringList m_requests;
};
