#include "reading/ArticleFetcher.h"

#include "common/Log.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {
constexpr int kMaxRunning = 2;
constexpr int kQuietTimeoutMs = 15000;  // a server that sends nothing for this long has failed

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
               == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// The final answer's value of a header. After following a redirect, Qt now and then reports the
// redirect's headers joined to those of the answer it led to ("Content-Length: 84, 150000"); the
// final answer's value is the last one.
QByteArray finalValue(const QNetworkReply* reply, const char* name)
{
    const QByteArray joined = reply->rawHeader(name);
    return joined.mid(joined.lastIndexOf(',') + 1).trimmed();
}
}  // namespace

ArticleFetcher::ArticleFetcher(const QString& siteOrigin, QObject* parent)
    : QObject(parent), m_origin(siteOrigin)
{
}

ArticleFetcher::~ArticleFetcher()
{
    dropAll();
}

bool ArticleFetcher::isOfOrigin(const QString& address) const
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (!url.userInfo().isEmpty())
        return false;
    return m_origin.isValid() && sameOrigin(url, m_origin);
}

void ArticleFetcher::fetch(const QString& address)
{
    if (m_entries.contains(address) || !isOfOrigin(address))
        return;
    m_entries.insert(address, Entry());
    m_queue << address;
    startNext();
}

void ArticleFetcher::dropAll()
{
    m_queue.clear();
    // Take them out first: aborting a reply reports its end at once.
    const QHash<QString, Entry> entries = std::exchange(m_entries, {});
    for (const Entry& e : entries) {
        if (QNetworkReply* reply = e.reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
    m_running = 0;
}

ArticleFetcher::State ArticleFetcher::state(const QString& address) const
{
    const auto it = m_entries.constFind(address);
    return it == m_entries.cend() ? State::None : it->state;
}

QByteArray ArticleFetcher::copy(const QString& address) const
{
    const auto it = m_entries.constFind(address);
    return it != m_entries.cend() && it->state == State::Complete ? it->data : QByteArray();
}

void ArticleFetcher::startNext()
{
    while (m_running < kMaxRunning && !m_queue.isEmpty()) {
        const QString address = m_queue.takeFirst();
        auto it = m_entries.find(address);
        if (it == m_entries.end() || it->state != State::Queued)
            continue;
        ++m_running;
        it->state = State::Running;
        start(address, *it);
    }
}

void ArticleFetcher::start(const QString& address, Entry& entry)
{
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kQuietTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("TelloraBrevilo/3.0"));
    // The bytes as stored: a resumed fetch counts its Range in them.
    request.setRawHeader("Accept-Encoding", "identity");
    if (entry.resumed)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(entry.data.size()) + '-');
    QNetworkReply* reply = m_net.get(request);
    entry.reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, address, reply] { onHeaders(address, reply); });
    connect(reply, &QIODevice::readyRead, this, [this, address, reply] { onData(address, reply); });
    connect(reply, &QNetworkReply::finished, this, [this, address, reply] { onFinished(address, reply); });
}

void ArticleFetcher::onHeaders(const QString& address, QNetworkReply* reply)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end() || it->reply != reply)
        return;
    Entry& e = *it;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return;  // a redirect within the origin: the next headers tell
    // The bytes as stored were asked for; a body coded anyway (gzip, ...) is not the file.
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity") {
        settle(address, e, State::Failed);
        return;
    }
    bool known = false;
    qint64 length = finalValue(reply, "Content-Length").toLongLong(&known);
    if (!known)
        length = -1;
    if (e.resumed && status == 206) {
        static const QRegularExpression rangeRe(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)"));
        const auto m = rangeRe.match(QString::fromLatin1(finalValue(reply, "Content-Range")));
        if (!m.hasMatch() || m.captured(1).toLongLong() != e.data.size()) {
            settle(address, e, State::Failed);
            return;
        }
        if (m.captured(3) != QLatin1String("*"))
            e.total = m.captured(3).toLongLong();
    } else if (status == 200) {
        // A first answer, or a server that sent the whole file again instead of the rest.
        e.data.clear();
        e.total = length;
    } else {
        settle(address, e, State::Failed);
        return;
    }
    if (e.total > m_cap)
        settle(address, e, State::OverCap);
}

void ArticleFetcher::onData(const QString& address, QNetworkReply* reply)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end() || it->reply != reply)
        return;
    it->data += reply->readAll();
    if (it->data.size() > m_cap)
        settle(address, *it, State::OverCap);
}

void ArticleFetcher::onFinished(const QString& address, QNetworkReply* reply)
{
    reply->deleteLater();
    auto it = m_entries.find(address);
    if (it == m_entries.end() || it->reply != reply)
        return;
    Entry& e = *it;
    onData(address, reply);
    if (e.reply != reply)
        return;  // settled while reading the rest
    // Only the length the server gave tells a whole copy from a cut one: Qt ends some replies
    // cut midway without an error (after sending the request again by itself), so a body of
    // unknown length that ended "well" may still be short. Such a copy is resumed once like any
    // cut one, and is kept only if that answer says the file's length.
    const bool whole = reply->error() == QNetworkReply::NoError && e.total >= 0 && e.data.size() == e.total;
    if (whole) {
        settle(address, e, State::Complete);
        return;
    }
    if (!e.resumed && !e.data.isEmpty() && (e.total < 0 || e.data.size() < e.total)) {
        // Cut midway: ask once for the rest.
        e.resumed = true;
        e.reply = nullptr;
        start(address, e);
        return;
    }
    settle(address, e, State::Failed);
}

void ArticleFetcher::settle(const QString& address, Entry& e, State state)
{
    QNetworkReply* reply = e.reply;
    e.reply = nullptr;
    e.state = state;
    if (state != State::Complete)
        e.data = QByteArray();
    if (reply && !reply->isFinished()) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    qCDebug(lcMedia) << "fetch of" << address << "ended:" << int(state) << e.data.size() << "bytes";
    --m_running;
    Q_EMIT settled(address, state);
    startNext();
}
