// One fetch, as its answer comes: its headers, its body, its end, and what it settles as.
#include "reading/ArticleFetcher.h"

#include "common/Log.h"

#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {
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
