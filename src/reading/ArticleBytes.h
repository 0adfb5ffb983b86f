#pragma once
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

// The bytes of one article's audio file as they come in from the site. The fetch that fills them
// runs on the GUI thread; the player reads them from GStreamer's streaming thread, possibly while
// they are still arriving. Whoever holds them keeps them: a failed fetch lets go of its bytes,
// but a player already reading them goes on with what came.
class ArticleBytes : public QObject {
    Q_OBJECT
public:
    enum class Status { Arriving, Complete, Failed };

    // Why a fetch failed, as far as the network told.
    struct Failure {
        int httpStatus = 0;      // the server's answer when it was not a success, else 0
        QString reason;          // the sentence for the user when there is no HTTP status
    };

    explicit ArticleBytes(QObject* parent = nullptr) : QObject(parent) {}

    // --- the fetch (GUI thread) ---
    void setTotal(qint64 bytes);  // the whole file's size, once the server has said it
    void append(const QByteArray& more);
    void restart();               // the server sends the whole file again from its start
    void finish();
    void fail(const Failure& why);

    // --- anyone ---
    Status status() const;
    qint64 total() const;          // -1 until known
    qint64 size() const;           // bytes there so far
    Failure failure() const;
    // Whether a player can start reading: the size is known or the fetch has ended.
    bool readyToRead() const;
    // Up to `max` bytes from `offset`; empty when none are there (yet).
    QByteArray read(qint64 offset, qint64 max) const;
    // All of it, once complete (a shared copy: nothing is duplicated).
    QByteArray whole() const;

Q_SIGNALS:
    // More bytes came, the size became known, or the fetch ended. Emitted on the GUI thread.
    void changed();

private:
    mutable QMutex m_lock;
    QByteArray m_data;
    qint64 m_total = -1;
    Status m_status = Status::Arriving;
    Failure m_failure;
};
