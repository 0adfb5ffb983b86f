#pragma once
#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QNetworkReply;

// Fetches articles' audio files into memory in the background, so that opening one later does
// not wait on the network. Only addresses of the site's origin (same scheme, host and port) are
// fetched; https certificates are checked strictly (the default, never relaxed here). Fetches
// run in the order they were asked for, two at a time. A file larger than the cap is left alone
// (it is then streamed when opened). A fetch cut midway is resumed once with a Range request; a
// copy that is still short counts as failed. A failed fetch is not reported: opening that
// address simply reads it from the network as if there were no copy.
class ArticleFetcher : public QObject {
    Q_OBJECT
public:
    enum class State { None, Queued, Running, Complete, Failed, OverCap };
    static constexpr qint64 DefaultCapBytes = 64 * 1024 * 1024;

    explicit ArticleFetcher(const QString& siteOrigin, QObject* parent = nullptr);
    ~ArticleFetcher() override;

    void setCap(qint64 bytes) { m_cap = bytes; }
    // Whether `address` may be fetched: an http(s) address of the site's origin.
    bool isOfOrigin(const QString& address) const;

    // Asks for `address` to be fetched after those already asked for. Addresses outside the
    // origin, and ones already known, are left as they are.
    void fetch(const QString& address);
    // Cancels every running fetch and forgets every copy.
    void dropAll();

    State state(const QString& address) const;
    // The complete copy of `address`; a null array when there is none.
    QByteArray copy(const QString& address) const;

Q_SIGNALS:
    // A fetch has come to its end (Complete, Failed or OverCap).
    void settled(const QString& address, ArticleFetcher::State state);

private:
    struct Entry {
        State state = State::Queued;
        QByteArray data;
        QPointer<QNetworkReply> reply;
        qint64 total = -1;     // the file's whole size, when the server said it
        bool resumed = false;  // the one Range retry has been used
    };

    void startNext();
    void start(const QString& address, Entry& entry);
    void onHeaders(const QString& address, QNetworkReply* reply);
    void onData(const QString& address, QNetworkReply* reply);
    void onFinished(const QString& address, QNetworkReply* reply);
    void settle(const QString& address, Entry& entry, State state);

    QUrl m_origin;
    qint64 m_cap = DefaultCapBytes;
    QNetworkAccessManager m_net;
    QHash<QString, Entry> m_entries;
    QStringList m_queue;  // waiting, oldest first
    int m_running = 0;
};
