// The fetcher's face: which addresses it fetches, asking for them, handing them out, letting
// them go. How the entries' turns and the budget decide what is fetched is in
// ArticleFetcherTurns.cpp; one fetch's answer, as it comes, in ArticleFetcherReply.cpp.
#include "reading/ArticleFetcher.h"

#include "common/Origin.h"
#include "common/WebAddress.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

ArticleFetcher::ArticleFetcher(const QString& siteOrigin, QObject* parent)
    : QObject(parent), m_origin(siteOrigin)
{
    m_sendSoon.setSingleShot(true);
    m_sendSoon.setInterval(0);
    connect(&m_sendSoon, &QTimer::timeout, this, &ArticleFetcher::sendStarted);
}

ArticleFetcher::~ArticleFetcher()
{
    dropAll();
}

bool ArticleFetcher::isOfOrigin(const QString& address) const
{
    const QUrl url(address);
    if (!url.isValid() || !isHttpAddress(url))
        return false;
    if (!url.userInfo().isEmpty())
        return false;
    return sameOrigin(url, m_origin);
}

void ArticleFetcher::prepareRequest(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(DefaultQuietTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("TelloraBrevilo/" TELLORA_VERSION));
    // The bytes as stored: a resumed fetch counts its Range in them.
    request.setRawHeader("Accept-Encoding", "identity");
}

void ArticleFetcher::fetch(const QString& address)
{
    if (m_entries.contains(address) || !isOfOrigin(address))
        return;
    m_entries.insert(address, Entry());
    m_queue << address;
    startNext();
}

std::shared_ptr<ArticleBytes> ArticleFetcher::bytesFor(const QString& address)
{
    if (!isOfOrigin(address))
        return nullptr;
    auto it = m_entries.find(address);
    if (it != m_entries.end() && it->state != State::Queued && it->state != State::Running
        && it->state != State::Complete) {
        m_entries.erase(it);  // an earlier try failed: this is a new one
        it = m_entries.end();
    }
    if (it == m_entries.end())
        it = m_entries.insert(address, Entry());
    if (it->state == State::Queued) {
        // Wanted now: it does not wait for its turn.
        m_queue.removeAll(address);
        ++m_running;
        it->state = State::Running;
        start(address, *it);
    } else if (it->state == State::Running && !it->reply) {
        start(address, *it);  // nor for its request to go out
    }
    return it->bytes;
}

// A fetch let go of: first none of its reply's news may reach this fetcher any more (not even
// the end that abort() reports at once, on a reply no longer open for reading), then the reply
// is aborted, which hands its connection back to the site's few at once. Only this fetcher's
// own connections to the reply are cut: a bare reply->disconnect() would also cut the one
// through which Qt's network layer hears of the abort, and the request would then keep its
// connection until the server gave up, which a server that never answers never does.
//
// An error answer (status 400 and up) still coming is not aborted: Qt ends it with that error
// once its body is in, and that error comes even after an abort, which then ends the reply twice
// ("Internal problem, this method must only be called once"). Deleting the reply ends its
// request as well, without an error of its own.
void ArticleFetcher::letGo(QNetworkReply* reply)
{
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400)
        reply->abort();
    reply->deleteLater();
}

void ArticleFetcher::dropAll()
{
    m_queue.clear();
    m_running = 0;
    // Taken out first, and every reply let go of before any reader hears of it: a reader may
    // ask for new fetches at once.
    const QHash<QString, Entry> entries = std::exchange(m_entries, {});
    for (const Entry& e : entries) {
        if (QNetworkReply* reply = e.reply)
            letGo(reply);
    }
    for (const Entry& e : entries) {
        if (e.state == State::Running || e.state == State::Queued)
            e.bytes->fail({0, QStringLiteral("cancelled")});
    }
}

void ArticleFetcher::drop(const QString& address)
{
    const auto it = m_entries.find(address);
    if (it == m_entries.end())
        return;
    const Entry e = *it;
    m_entries.erase(it);
    m_queue.removeAll(address);
    if (e.state == State::Running) {
        if (QNetworkReply* reply = e.reply)
            letGo(reply);
        --m_running;
    }
    if (e.state == State::Running || e.state == State::Queued)
        e.bytes->fail({0, QStringLiteral("cancelled")});
    startNext();
}

ArticleFetcher::State ArticleFetcher::state(const QString& address) const
{
    const auto it = m_entries.constFind(address);
    return it == m_entries.cend() ? State::None : it->state;
}

QByteArray ArticleFetcher::copy(const QString& address) const
{
    const auto it = m_entries.constFind(address);
    return it != m_entries.cend() && it->state == State::Complete ? it->bytes->whole() : QByteArray();
}
