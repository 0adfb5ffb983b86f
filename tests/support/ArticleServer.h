#pragma once
#include "support/LoopbackServer.h"

#include <httplib.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A loopback web server whose answers the test writes itself, for the ways a site can answer an
// article address: redirects with a body, bodies cut short, Range requests answered (or not)
// as the test says. Handlers are set up before start(). Every request is logged when it arrives, before it is answered (a cut answer
// never reaches httplib's own logger), as "GET /path" plus " Range: <value>" when it had one.
//
//   ArticleServer site;
//   site.on("/Giornali/a.mp3", [&](const httplib::Request& req, httplib::Response& res) {
//       ArticleServer::serveCut(res, file, file.size() / 2);
//   });
//   QVERIFY(site.start());
class ArticleServer : public LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ArticleServer(std::string host = "127.0.0.1") : LoopbackServer(std::move(host))
    {
        // Each request is logged as it arrives, with its Range, instead of after its answer.
        m_server.set_logger([](const httplib::Request&, const httplib::Response&) {});
        m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            QString line = QString::fromStdString(req.method + " " + req.path);
            if (req.has_header("Range"))
                line += QStringLiteral(" Range: ") + QString::fromStdString(req.get_header_value("Range"));
            log(line);
            // httplib would answer a Range request by itself, cutting whatever the handler
            // sends and turning its status into 206. Here the handler alone answers: it sees the
            // Range header and answers as the test wants. (The request is httplib's own
            // non-const object; only the handlers get it as const.)
            const_cast<httplib::Request&>(req).ranges.clear();
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    ~ArticleServer() { stop(); }
    ArticleServer(const ArticleServer&) = delete;
    ArticleServer& operator=(const ArticleServer&) = delete;

    void on(const std::string& path, Handler handler) { m_server.Get(path, std::move(handler)); }

    // Announces the whole of `body` in Content-Length, sends its first `sent` bytes, then drops
    // the connection.
    static void serveCut(httplib::Response& res, const std::string& body, size_t sent)
    {
        res.set_content_provider(body.size(), "audio/mpeg",
                                 [body, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset >= sent)
                                         return false;
                                     return sink.write(body.data() + offset, std::min<size_t>(4096, sent - offset));
                                 });
    }
    // Sends the first `sent` bytes of `body` in chunks, no length announced, then drops the
    // connection without the closing chunk.
    static void serveCutChunked(httplib::Response& res, const std::string& body, size_t sent)
    {
        res.set_chunked_content_provider("audio/mpeg", [body, sent](size_t offset, httplib::DataSink& sink) {
            if (offset >= sent)
                return false;
            return sink.write(body.data() + offset, std::min<size_t>(4096, sent - offset));
        });
    }
    // The part of `body` from `from` to its end, as a 206 answer to a Range request; with `sent`,
    // only that many bytes of it before the connection drops.
    static void serveRest(httplib::Response& res, const std::string& body, size_t from, size_t sent = SIZE_MAX)
    {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1)
                                            + "/" + std::to_string(body.size()));
        if (sent >= body.size() - from)
            res.set_content(body.substr(from), "audio/mpeg");
        else
            serveCut(res, body.substr(from), sent);
    }
    // The offset a "Range: bytes=N-" header asks for; -1 without one.
    static long long rangeStart(const httplib::Request& req)
    {
        const std::string range = req.get_header_value("Range");
        if (range.rfind("bytes=", 0) != 0)
            return -1;
        try {
            return std::stoll(range.substr(6));
        } catch (...) {
            return -1;
        }
    }
};
