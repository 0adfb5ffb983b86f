// tellora-site: the loopback server of the bundled demo news site.
//
//   tellora-site [--root DIR] [--port N] [--bind ADDR] [--latency-ms N] [--rate-kbps N]
//
// --latency-ms and --rate-kbps make the loopback site behave like a far-away one: every response
// waits N ms before it starts, and every response body is sent at no more than N kbit/s.
//
// Serves the files under DIR (default: the built site folder) over plain HTTP, with single byte
// ranges (206/416), HEAD, and no way out of the root. First line on stdout:
//   tellora-site: listening on http://<bind>:<port>
// then one line per request: METHOD TARGET STATUS BYTES RANGE (RANGE is "-" when absent).
// SIGINT and SIGTERM stop it with exit code 0.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/socket.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef TELLORA_SITE_DEFAULT_ROOT
#define TELLORA_SITE_DEFAULT_ROOT "site"
#endif
#ifndef TELLORA_DEMO_PORT
#define TELLORA_DEMO_PORT 8715
#endif

namespace fs = std::filesystem;

namespace {

std::mutex g_outMutex;

// How far away the site pretends to be (0: not at all).
struct Distance {
    size_t latencyMs = 0;
    size_t rateKbps = 0;
};

void printLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_outMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string mimeType(const fs::path& p)
{
    const std::string ext = lower(p.extension().string());
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".txt" || ext == ".tsv") return "text/plain; charset=utf-8";
    if (ext == ".json") return "application/json";
    if (ext == ".mp3") return "audio/mpeg";
    if (ext == ".wav") return "audio/wav";
    if (ext == ".ogg") return "audio/ogg";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".gif") return "image/gif";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".ico") return "image/x-icon";
    return "application/octet-stream";
}

// True when `p` is `root` or lies below it (both canonical, absolute).
bool isWithin(const fs::path& root, const fs::path& p)
{
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (q == p.end() || *q != *r) return false;
    }
    return true;
}

// Maps a decoded request path to a file inside root, or nothing (refused or not found).
// Refuses ".." segments, backslashes, NUL bytes and anything whose resolved location
// (symlinks included) is not under root.
enum class Lookup { Found, NotFound, Forbidden, Redirect };

struct Resolved {
    Lookup kind = Lookup::NotFound;
    fs::path file;
};

Resolved resolve(const fs::path& root, const std::string& path)
{
    if (path.empty() || path[0] != '/') return {Lookup::Forbidden, {}};
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return {Lookup::Forbidden, {}};

    fs::path rel;
    std::stringstream ss(path);
    std::string seg;
    while (std::getline(ss, seg, '/')) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") return {Lookup::Forbidden, {}};
        rel /= seg;
    }
    std::error_code ec;
    fs::path candidate = fs::weakly_canonical(root / rel, ec);
    if (ec || !isWithin(root, candidate)) return {Lookup::Forbidden, {}};

    fs::file_status st = fs::status(candidate, ec);
    if (ec || !fs::exists(st)) return {Lookup::NotFound, {}};
    if (fs::is_directory(st)) {
        if (!path.empty() && path.back() != '/') return {Lookup::Redirect, {}};
        fs::path index = fs::weakly_canonical(candidate / "index.html", ec);
        if (ec || !isWithin(root, index)) return {Lookup::Forbidden, {}};
        if (!fs::is_regular_file(index, ec)) return {Lookup::NotFound, {}};
        return {Lookup::Found, index};
    }
    if (!fs::is_regular_file(st)) return {Lookup::Forbidden, {}};
    return {Lookup::Found, candidate};
}

std::optional<std::string> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A single byte range "bytes=A-B", "bytes=A-" or "bytes=-N". Anything else (several ranges,
// other units, bad syntax) is ignored and the whole file is sent, as RFC 9110 allows.
struct RangeResult {
    enum Kind { None, Ok, Unsatisfiable } kind = None;
    size_t first = 0;
    size_t last = 0;
};

bool parseNumber(const std::string& s, size_t& out)
{
    if (s.empty() || s.size() > 18) return false;
    size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<size_t>(c - '0');
    }
    out = v;
    return true;
}

RangeResult parseRange(const std::string& header, size_t size)
{
    RangeResult r;
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) return r;
    std::string rangeSpec = header.substr(prefix.size());
    while (!rangeSpec.empty() && rangeSpec.front() == ' ') rangeSpec.erase(rangeSpec.begin());
    while (!rangeSpec.empty() && rangeSpec.back() == ' ') rangeSpec.pop_back();
    if (rangeSpec.find(',') != std::string::npos) return r;
    const auto dash = rangeSpec.find('-');
    if (dash == std::string::npos) return r;
    const std::string a = rangeSpec.substr(0, dash), b = rangeSpec.substr(dash + 1);
    size_t first = 0, last = 0;
    if (a.empty()) {  // suffix: the last N bytes
        if (!parseNumber(b, last)) return r;
        if (last == 0 || size == 0) { r.kind = RangeResult::Unsatisfiable; return r; }
        r.kind = RangeResult::Ok;
        r.first = last >= size ? 0 : size - last;
        r.last = size - 1;
        return r;
    }
    if (!parseNumber(a, first)) return r;
    if (b.empty()) {
        last = size == 0 ? 0 : size - 1;
    } else {
        if (!parseNumber(b, last) || last < first) return r;
    }
    if (first >= size) { r.kind = RangeResult::Unsatisfiable; return r; }
    r.kind = RangeResult::Ok;
    r.first = first;
    r.last = last >= size ? size - 1 : last;
    return r;
}

void setError(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_content("<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\"><title>" + text +
                        "</title></head><body><h1>" + text + "</h1></body></html>\n",
                    "text/html; charset=utf-8");
}

// Sends `body` with `status`, at no more than `rateKbps` (0: as fast as the socket takes it).
void sendBody(httplib::Response& res, int status, std::string body, const std::string& type, size_t rateKbps)
{
    res.status = status;
    if (rateKbps == 0 || body.empty()) {
        res.set_content(std::move(body), type);
        return;
    }
    auto shared = std::make_shared<const std::string>(std::move(body));
    const double bytesPerMs = double(rateKbps) * 1000.0 / 8.0 / 1000.0;
    auto start = std::make_shared<std::chrono::steady_clock::time_point>();
    res.set_content_provider(shared->size(), type,
        [shared, bytesPerMs, start](size_t offset, size_t length, httplib::DataSink& sink) {
            using namespace std::chrono;
            if (offset == 0 || start->time_since_epoch().count() == 0)
                *start = steady_clock::now();
            // Write in slices of about 10 ms of the allowed rate, sleeping until each is due.
            const size_t slice = std::max<size_t>(512, size_t(bytesPerMs * 10));
            const size_t n = std::min(slice, length);
            const auto due = *start + microseconds(int64_t(double(offset) / bytesPerMs * 1000.0));
            std::this_thread::sleep_until(due);
            return sink.write(shared->data() + offset, n);
        });
}

void handle(const fs::path& root, const Distance& distance, const httplib::Request& creq,
            httplib::Response& res)
{
    if (distance.latencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(distance.latencyMs));

    // The request object is a non-const local of httplib's connection loop. Clearing these two
    // fields keeps httplib 0.11 from slicing (again) the body for a Range request, which it does
    // with unclamped ends, and from compressing a partial or logged body.
    auto& req = const_cast<httplib::Request&>(creq);
    const std::string rangeHeader = req.get_header_value("Range");
    req.ranges.clear();
    req.headers.erase("Accept-Encoding");

    res.set_header("Cache-Control", "no-cache");
    const Resolved found = resolve(root, req.path);
    switch (found.kind) {
    case Lookup::Forbidden: setError(res, 403, "403 Vietato"); return;
    case Lookup::NotFound: setError(res, 404, "404 Non trovato"); return;
    case Lookup::Redirect: {
        std::string location = req.path + "/";
        res.set_redirect(location, 301);
        return;
    }
    case Lookup::Found: break;
    }

    auto data = readFile(found.file);
    if (!data) { setError(res, 403, "403 Vietato"); return; }
    const std::string type = mimeType(found.file);
    res.set_header("Accept-Ranges", "bytes");

    const RangeResult range = rangeHeader.empty() ? RangeResult{} : parseRange(rangeHeader, data->size());
    if (range.kind == RangeResult::Unsatisfiable) {
        setError(res, 416, "416 Intervallo non soddisfacibile");
        res.set_header("Content-Range", "bytes */" + std::to_string(data->size()));
        return;
    }
    if (range.kind == RangeResult::Ok) {
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(data->size()));
        sendBody(res, 206, data->substr(range.first, range.last - range.first + 1), type,
                 distance.rateKbps);
        return;
    }
    sendBody(res, 200, std::move(*data), type, distance.rateKbps);
}

void usage(const char* argv0)
{
    std::fprintf(stderr,
                 "usage: %s [--root DIR] [--port N] [--bind ADDR] [--latency-ms N] [--rate-kbps N]\n"
                 "  --root DIR      folder to serve (default %s)\n"
                 "  --port N        TCP port, 0 for any free port (default %d)\n"
                 "  --bind ADDR     address to listen on (default 127.0.0.1)\n"
                 "  --latency-ms N  wait N ms before each response (default 0)\n"
                 "  --rate-kbps N   send each response at no more than N kbit/s (default: no cap)\n",
                 argv0, TELLORA_SITE_DEFAULT_ROOT, TELLORA_DEMO_PORT);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string rootArg = TELLORA_SITE_DEFAULT_ROOT;
    std::string bindAddr = "127.0.0.1";
    int port = TELLORA_DEMO_PORT;
    Distance distance;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tellora-site: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--root") rootArg = value("--root");
        else if (a == "--bind") bindAddr = value("--bind");
        else if (a == "--port") {
            const std::string v = value("--port");
            size_t n = 0;
            if (!parseNumber(v, n) || n > 65535) {
                std::fprintf(stderr, "tellora-site: bad port: %s\n", v.c_str());
                return 2;
            }
            port = static_cast<int>(n);
        } else if (a == "--latency-ms" || a == "--rate-kbps") {
            const std::string v = value(a.c_str());
            size_t n = 0;
            if (!parseNumber(v, n) || n > 600000) {
                std::fprintf(stderr, "tellora-site: bad %s: %s\n", a.c_str(), v.c_str());
                return 2;
            }
            (a == "--latency-ms" ? distance.latencyMs : distance.rateKbps) = n;
        } else if (a == "-h" || a == "--help") {
            usage(argv[0]);
            return 0;
        } else {
            std::fprintf(stderr, "tellora-site: unknown argument: %s\n", a.c_str());
            usage(argv[0]);
            return 2;
        }
    }

    std::error_code ec;
    const fs::path root = fs::canonical(rootArg, ec);
    if (ec || !fs::is_directory(root)) {
        std::fprintf(stderr, "tellora-site: not a folder: %s\n", rootArg.c_str());
        return 1;
    }

    // SIGINT/SIGTERM are taken synchronously by the main thread; every other thread (httplib's
    // pool included, which inherits this mask) keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);  // sent to ourselves when the listener ends on its own
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(2);
    // httplib's default options add SO_REUSEPORT, which would let a second server share (and
    // steal requests from) a port already in use. Keep SO_REUSEADDR only.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.Get(R"([\s\S]*)", [&root, distance](const httplib::Request& req, httplib::Response& res) {
        handle(root, distance, req, res);
    });
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const size_t bytes = req.method == "HEAD" ? 0 : std::max(res.body.size(), res.content_length_);
        std::string range = req.get_header_value("Range");
        if (range.empty()) range = "-";
        for (auto& c : range)
            if (c == ' ' || c == '\n' || c == '\r') c = '_';
        std::string target = req.target.empty() ? std::string("-") : req.target;
        printLine((req.method.empty() ? std::string("-") : req.method) + " " + target + " " +
                  std::to_string(res.status) + " " + std::to_string(bytes) + " " + range);
    });

    int boundPort = port;
    if (port == 0) {
        boundPort = server.bind_to_any_port(bindAddr);
        if (boundPort < 0) {
            std::fprintf(stderr, "tellora-site: cannot listen on %s (any port)\n", bindAddr.c_str());
            return 1;
        }
    } else if (!server.bind_to_port(bindAddr, port)) {
        std::fprintf(stderr, "tellora-site: cannot listen on %s:%d\n", bindAddr.c_str(), port);
        return 1;
    }

    const std::string host = bindAddr.find(':') != std::string::npos ? "[" + bindAddr + "]" : bindAddr;
    printLine("tellora-site: listening on http://" + host + ":" + std::to_string(boundPort));

    bool listenFailed = false;
    std::thread listener([&] {
        if (!server.listen_after_bind()) listenFailed = true;
        kill(getpid(), SIGUSR1);
    });

    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    // httplib's workers finish their current keep-alive connections before the listener returns;
    // don't let an idle client hold the exit up for more than a moment.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        {
            std::lock_guard<std::mutex> lock(g_outMutex);
            std::fflush(stdout);
        }
        std::_Exit(0);
    }).detach();
    listener.join();
    if (sig == SIGUSR1 && listenFailed) {
        std::fprintf(stderr, "tellora-site: the listener stopped unexpectedly\n");
        return 1;
    }
    return 0;
}
