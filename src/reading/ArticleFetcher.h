#pragma once
#include "reading/ArticleBytes.h"

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

// The program's one way to the news site's audio files. Articles are fetched into memory in the
// background as they are picked, and an Open reads them from here, while they arrive or once
// they are whole. Only addresses of the site's origin (same scheme, host and port) are fetched,
// and a redirect is followed only within it; https certificates are checked strictly (the
// default, never relaxed here). Fetches run two at a time, in the order of the entries' turns
// (see setTurns), else in the order they were asked for; one that an Open needs starts at once.
// A background fetch's request goes out once the handler that asked for it is over: a pick's
// entry is listed, said and its sound started before the network is asked.
// A file larger than the cap is not kept. A fetch cut midway is resumed once with a Range
// request; a copy that is still short counts as failed and is never handed out as whole. The
// copies of the article read now and of the next one are always whole in memory; the others
// share one budget, the nearest to their turn first, and a copy that does not fit is set aside
// and fetched again once it does. A fetch that is let go of (dropped, or ended here before its
// answer did) gives its connection back to the site at once, and nothing of its reply is read
// after that.
class ArticleFetcher : public QObject {
    Q_OBJECT
public:
    // SetAside: not held for now, to keep the copies within the budget; fetched again in its turn.
    enum class State { None, Queued, Running, Complete, Failed, OverCap, SetAside };
    static constexpr qint64 DefaultCapBytes = 64 * 1024 * 1024;
    static constexpr qint64 DefaultBudgetBytes = 128 * 1024 * 1024;
    static constexpr int AlwaysWhole = 2;  // the article read now and the next
    static constexpr int DefaultQuietTimeoutMs = 15000;

    explicit ArticleFetcher(const QString& siteOrigin, QObject* parent = nullptr);
    ~ArticleFetcher() override;

    void setCap(qint64 bytes) { m_cap = bytes; }
    qint64 cap() const { return m_cap; }
    // The bytes all copies but the first AlwaysWhole of the turns may hold together.
    void setBudget(qint64 bytes);
    qint64 budget() const { return m_budget; }
    // The addresses in the order their turn comes, the nearest first (the article read now, the
    // next, ...). Fetches start in this order; the budget drops the copies furthest from their
    // turn first. Addresses not among them keep the order they were asked for, after these.
    // Only the first `coming` (all when negative) still have their turn to come: the others
    // (articles already read) keep a copy they hold while it fits, but are not fetched again.
    void setTurns(const QStringList& addresses, qsizetype coming = -1);
    // The bytes the copies hold now, whole or arriving.
    qint64 heldBytes() const;
    // How long a server may send nothing before its fetch is given up on.
    void setQuietTimeout(int ms) { m_quietTimeoutMs = ms; }
    // Whether `address` may be fetched: an http(s) address of the site's origin, without user info.
    bool isOfOrigin(const QString& address) const;

    // Asks for `address` to be fetched after those already asked for. Addresses outside the
    // origin, and ones already known, are left as they are.
    void fetch(const QString& address);
    // The bytes of `address` for reading now: the fetch under way or done, or a new one started
    // at once (also for an address whose earlier fetch failed). Null for an address outside
    // the origin.
    std::shared_ptr<ArticleBytes> bytesFor(const QString& address);
    // Cancels every running fetch and forgets every copy.
    void dropAll();
    // The same for one address: its fetch is let go of, its copy forgotten (a reader keeps what
    // it holds; a fetch still running ends for it as cancelled).
    void drop(const QString& address);

    State state(const QString& address) const;
    // The complete copy of `address`; a null array when there is none.
    QByteArray copy(const QString& address) const;

    // The settings of every request to the site: redirects within the origin only, a timeout
    // for a server that goes quiet, the program's user agent, the bytes as stored.
    static void prepareRequest(QNetworkRequest& request);

Q_SIGNALS:
    // A fetch has come to its end (Complete, Failed or OverCap).
    void settled(const QString& address, ArticleFetcher::State state);

private:
    struct Entry {
        State state = State::Queued;
        std::shared_ptr<ArticleBytes> bytes = std::make_shared<ArticleBytes>();
        QPointer<QNetworkReply> reply;
        bool resumed = false;  // the one Range retry has been used
        qint64 knownSize = -1;  // of a copy set aside, when its answer said
    };

    void startNext();
    void start(const QString& address, Entry& entry);
    // Sends the requests of the fetches started since the last time (those still running and
    // not sent).
    void sendStarted();
    void onHeaders(const QString& address, QNetworkReply* reply);
    void onData(const QString& address, QNetworkReply* reply);
    void onFinished(const QString& address, QNetworkReply* reply);
    void settle(const QString& address, Entry& entry, State state, const ArticleBytes::Failure& why = {});
    // Whether `reply` is still the one fetching `address` (not let go of, not replaced).
    bool isCurrent(const QString& address, const QNetworkReply* reply) const;
    void letGo(QNetworkReply* reply);
    // Sets aside the copies that do not fit in the budget, nearest turns first, and asks again
    // for those set aside that now fit.
    void keepToBudget();
    void setAside(const QString& address, Entry& entry);
    qsizetype turnOf(const QString& address) const;

    QUrl m_origin;
    qint64 m_cap = DefaultCapBytes;
    qint64 m_budget = DefaultBudgetBytes;
    QStringList m_turns;
    qsizetype m_coming = 0;
    int m_quietTimeoutMs = DefaultQuietTimeoutMs;
    QNetworkAccessManager m_net;
    QHash<QString, Entry> m_entries;
    QStringList m_queue;  // waiting, oldest first
    int m_running = 0;
    QStringList m_unsent;  // running, their request not sent yet
    QTimer m_sendSoon;
};
