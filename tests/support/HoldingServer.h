#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback site that answers some of its articles and holds the others, all on one origin, so
// that a test can see whether requests left hanging there keep the rest of the site from a
// client. Under /Giornali/:
//   silent...   the request is read and never answered;
//   quiet...    the headers, the whole length announced, and the first third of the body; then
//               nothing more;
//   gone...     the same, as an error answer: "404 Not Found" and a third of its page;
//   any other   the body, whole, on a connection kept open for the next request.
// A held request keeps its connection until the client hangs up, or until the server goes (at
// the end of the test), which closes every connection it has. It logs each request ("GET /path")
// and counts the held requests whose connection is still open.
class HoldingServer {
public:
    explicit HoldingServer(const QByteArray& body) : m_body(body.toStdString())
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listen, 64) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe(m_wake) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~HoldingServer()
    {
        if (m_thread.joinable()) {
            const char stop = 0;
            (void)!::write(m_wake[1], &stop, 1);
            m_thread.join();
        }
        for (const Client& c : m_clients)
            ::close(c.fd);
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    HoldingServer(const HoldingServer&) = delete;
    HoldingServer& operator=(const HoldingServer&) = delete;

    bool isListening() const { return m_port != 0; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QStringList requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    int heldOpen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heldOpen;
    }

private:
    struct Client {
        int fd = -1;
        std::string in;
        bool held = false;
    };

    void run()
    {
        for (;;) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (const Client& c : m_clients)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                return;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd >= 0)
                    m_clients.push_back({fd, {}, false});
            }
            // Newest last: walk back so that closing one leaves the others' places.
            for (size_t i = fds.size() - 1; i >= 2; --i) {
                if (fds[i].revents && !serve(m_clients[i - 2])) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_clients[i - 2].held)
                        --m_heldOpen;
                    ::close(m_clients[i - 2].fd);
                    m_clients.erase(m_clients.begin() + long(i - 2));
                }
            }
        }
    }

    // Reads what came on `c` and answers the requests that are whole; false once the client hung up.
    bool serve(Client& c)
    {
        char buffer[4096];
        const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        if (c.held)
            return true;  // nothing more is read on a held connection
        c.in.append(buffer, size_t(got));
        size_t end;
        while (!c.held && (end = c.in.find("\r\n\r\n")) != std::string::npos) {
            const std::string line = c.in.substr(0, c.in.find("\r\n"));
            c.in.erase(0, end + 4);
            const std::string path = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
            const bool silent = path.rfind("/Giornali/silent", 0) == 0;
            const bool gone = path.rfind("/Giornali/gone", 0) == 0;
            const bool quiet = gone || path.rfind("/Giornali/quiet", 0) == 0;
            const std::string head = std::string(gone ? "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                                           : "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n")
                + "Content-Length: " + std::to_string(m_body.size()) + "\r\n\r\n";
            if (quiet)
                send(c.fd, head + m_body.substr(0, m_body.size() / 3));
            else if (!silent)
                send(c.fd, head + m_body);
            // Logged once answered (as far as it will be): a test that saw the line sees the hold.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests << QString::fromStdString(line.substr(0, line.rfind(' ')));
            if (silent || quiet) {
                c.held = true;
                ++m_heldOpen;
            }
        }
        return true;
    }
    static void send(int fd, const std::string& data)
    {
        for (size_t sent = 0; sent < data.size();) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    std::string m_body;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
    std::vector<Client> m_clients;  // the server's thread only
    mutable std::mutex m_mutex;
    QStringList m_requests;
    int m_heldOpen = 0;
};
