#include "reading/ArticleFetcher.h"

#include "common/Log.h"
#include "common/Origin.h"

#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>

namespace {
constexpr int kMaxRunning = 2;
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// What the network said went wrong, in the words the player's error box uses.
QString networkReason(QNetworkReply* reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("server not found");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer timeout ends a reply this way
        return QStringLiteral("no answer from the server (timed out)");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("secure connection failed: certificate not accepted");
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("redirected away from the news site (not followed)");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the data stopped coming (connection broken)");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("only http and https addresses can be played");
    default:
        return reply->errorString();
    }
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

void ArticleFetcher::setBudget(qint64 bytes)
{
    m_budget = bytes;
    startNext();
}

void ArticleFetcher::setTurns(const QStringList& addresses, qsizetype coming)
{
    coming = coming < 0 ? addresses.size() : std::min(coming, addresses.size());
    if (addresses == m_turns && coming == m_coming)
        return;
    m_turns = addresses;
    m_coming = coming;
    startNext();
}

qint64 ArticleFetcher::heldBytes() const
{
    qint64 held = 0;
    for (const Entry& e : m_entries) {
        if (e.state == State::Complete || e.state == State::Running)
            held += e.bytes->size();
    }
    return held;
}

qsizetype ArticleFetcher::turnOf(const QString& address) const
{
    const qsizetype turn = m_turns.indexOf(address);
    return turn < 0 ? m_turns.size() : turn;
}

void ArticleFetcher::keepToBudget()
{
    qint64 used = 0;
    for (qsizetype turn = 0; turn < m_turns.size(); ++turn) {
        const QString& address = m_turns.at(turn);
        auto it = m_entries.find(address);
        if (it == m_entries.end())
            continue;
        Entry& e = *it;
        qint64 size = 0;
        switch (e.state) {
        case State::Complete:
        case State::Running:
            size = std::max(e.bytes->total(), e.bytes->size());
            break;
        case State::Queued:
        case State::SetAside:
            size = std::max<qint64>(e.knownSize, 0);
            break;
        case State::None:
        case State::Failed:
        case State::OverCap:
            continue;  // nothing held, nothing to fetch
        }
        // A copy a player reads from stays, whatever its turn.
        const bool held = e.bytes.use_count() > 1;
        const bool soon = turn < std::min<qsizetype>(AlwaysWhole, m_coming);
        // Of a size not known yet, a copy is let begin while the budget is not spent.
        const bool fits = soon || held || (size > 0 ? used + size <= m_budget : used < m_budget);
        if (e.state == State::SetAside) {
            if (!fits || turn >= m_coming)
                continue;
            e.state = State::Queued;
            m_queue << address;
        } else if (!fits) {
            setAside(address, e);
            continue;
        }
        if (!soon)
            used += size;
    }
}

void ArticleFetcher::setAside(const QString& address, Entry& e)
{
    // What it is known to weigh decides when it fits again, so that it is not fetched again only
    // to be set aside once more.
    e.knownSize = std::max({e.knownSize, e.bytes->total(), e.bytes->size()});
    if (e.state == State::Queued)
        m_queue.removeAll(address);
    if (QNetworkReply* reply = std::exchange(e.reply, nullptr)) {
        letGo(reply);
        --m_running;
    }
    qCDebug(lcMedia) << "copy of" << address << "set aside:" << e.knownSize << "bytes";
    e.state = State::SetAside;
    e.resumed = false;
    e.bytes = std::make_shared<ArticleBytes>();
}

void ArticleFetcher::startNext()
{
    keepToBudget();
    while (m_running < kMaxRunning && !m_queue.isEmpty()) {
        // The nearest turn first; addresses without one in the order they were asked for.
        const auto nearest = std::min_element(m_queue.begin(), m_queue.end(), [this](const QString& a, const QString& b) {
            return turnOf(a) < turnOf(b);
        });
        const QString address = *nearest;
        m_queue.erase(nearest);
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
    prepareRequest(request);
    request.setTransferTimeout(m_quietTimeoutMs);
    if (entry.resumed)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(entry.bytes->size()) + '-');
    QNetworkReply* reply = m_net.get(request);
    // Read as it comes: unbounded, Qt would buffer a fast site's whole answer beside the copy.
    reply->setReadBufferSize(kReadBufferBytes);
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
    // A redirect: followed within the origin (the next headers tell), else Qt ends it with an
    // error. The raw header is asked: a Location without a scheme ("//host/path") reads as none
    // parsed, yet Qt follows it, or refuses it, all the same.
    if (status >= 300 && status < 400 && !reply->rawHeader("Location").isEmpty())
        return;
    // The bytes as stored were asked for; a body coded anyway (gzip, ...) is not the file.
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity") {
        settle(address, e, State::Failed, {0, QStringLiteral("the server sent the file compressed (%1)")
                                                  .arg(QString::fromLatin1(coding))});
        return;
    }
    bool known = false;
    qint64 length = finalValue(reply, "Content-Length").toLongLong(&known);
    if (!known)
        length = -1;
    qint64 total = -1;
    if (e.resumed && status == 206) {
        static const QRegularExpression rangeRe(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)"));
        const auto m = rangeRe.match(QString::fromLatin1(finalValue(reply, "Content-Range")));
        if (!m.hasMatch() || m.captured(1).toLongLong() != e.bytes->size()) {
            settle(address, e, State::Failed, {0, QStringLiteral("the data stopped coming (connection broken)")});
            return;
        }
        total = m.captured(3) != QLatin1String("*") ? m.captured(3).toLongLong() : e.bytes->total();
    } else if (status == 200) {
        // A first answer, or a server that sent the whole file again instead of the rest.
        e.bytes->restart();
        total = length;
    } else {
        settle(address, e, State::Failed, {status, QString()});
        return;
    }
    if (total > m_cap) {
        settle(address, e, State::OverCap);
        return;
    }
    // Without a length a reader waits for the whole file: nothing to tell it yet.
    if (total >= 0 && total != e.bytes->total()) {
        e.bytes->setTotal(total);
        startNext();  // now that its size is known, it may not fit
    }
}

bool ArticleFetcher::isCurrent(const QString& address, const QNetworkReply* reply) const
{
    const auto it = m_entries.constFind(address);
    return it != m_entries.cend() && it->reply == reply;
}

void ArticleFetcher::onData(const QString& address, QNetworkReply* reply)
{
    // A reply that Qt aborted by itself (the quiet timeout) is closed: it has nothing more to read.
    if (!isCurrent(address, reply) || !reply->isOpen())
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200 && status != 206) {
        reply->readAll();  // a redirect's or an error page's body is not the article
        return;
    }
    const std::shared_ptr<ArticleBytes> bytes = m_entries.value(address).bytes;
    bytes->append(reply->readAll());
    // Its readers have been told, and may have let this fetch go meanwhile.
    if (isCurrent(address, reply) && bytes->size() > m_cap)
        settle(address, m_entries[address], State::OverCap);
    else if (isCurrent(address, reply) && bytes->total() < 0 && !m_turns.isEmpty())
        startNext();  // of a size not told, it may outgrow the budget as it comes
}

void ArticleFetcher::onFinished(const QString& address, QNetworkReply* reply)
{
    reply->deleteLater();
    if (!isCurrent(address, reply))
        return;
    onData(address, reply);
    if (!isCurrent(address, reply))
        return;  // settled or let go while the rest was read
    Entry& e = m_entries[address];
    const qint64 total = e.bytes->total();
    const qint64 size = e.bytes->size();
    // Only the length the server gave tells a whole copy from a cut one: Qt ends some replies
    // cut midway without an error (after sending the request again by itself), so a body of
    // unknown length that ended "well" may still be short. Such a copy is resumed once like any
    // cut one, and is kept only if that answer says the file's length.
    const bool whole = reply->error() == QNetworkReply::NoError && total >= 0 && size == total;
    if (whole) {
        settle(address, e, State::Complete);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool cut = (status == 200 || status == 206) && size > 0 && (total < 0 || size < total);
    if (!e.resumed && cut) {
        // Cut midway: ask once for the rest.
        e.resumed = true;
        e.reply = nullptr;
        start(address, e);
        return;
    }
    ArticleBytes::Failure why;
    if (reply->error() == QNetworkReply::NoError || cut)
        why.reason = QStringLiteral("the data stopped coming (connection broken)");
    else if (status >= 400)
        why.httpStatus = status;
    else
        why.reason = networkReason(reply);
    settle(address, e, State::Failed, why);
}

void ArticleFetcher::settle(const QString& address, Entry& e, State state, const ArticleBytes::Failure& why)
{
    QNetworkReply* reply = e.reply;
    e.reply = nullptr;
    e.state = state;
    if (reply && !reply->isFinished())
        letGo(reply);
    --m_running;
    qCDebug(lcMedia) << "fetch of" << address << "ended:" << int(state) << e.bytes->size() << "bytes";
    ArticleBytes::Failure failure = why;
    if (state == State::OverCap)
        failure.reason = QStringLiteral("the file is larger than %1").arg(QLocale::c().formattedDataSize(m_cap, 0));
    // A reader keeps what it holds; the fetcher keeps nothing of a failed copy.
    const std::shared_ptr<ArticleBytes> bytes =
        state == State::Complete ? e.bytes : std::exchange(e.bytes, std::make_shared<ArticleBytes>());
    // From here on `e` may go: its readers and listeners are told, and may drop or ask for fetches.
    if (state == State::Complete)
        bytes->finish();
    else
        bytes->fail(failure);
    Q_EMIT settled(address, state);
    startNext();
}
