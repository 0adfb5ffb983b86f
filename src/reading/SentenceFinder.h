#pragma once
#include "reading/SentenceStarts.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class ArticleFetcher;

// Where the sentences of the playlist's articles begin, found in their sound. Each article whose
// copy comes in whole is decoded once, by a GStreamer pipeline of its own (not the one that
// plays it), on that pipeline's threads, as fast as it goes; the pause detector looks at the
// samples as they pass and only the starts are kept, never the sound. One article at a time, in
// the order their copies came. A copy that is let go of before its turn is looked at when it
// comes again.
class SentenceFinder : public QObject {
    Q_OBJECT
public:
    // How many articles' starts are kept, the most recent ones.
    static constexpr int kKept = 64;
    // A decode that has not ended after this long is given up on, as far as it got.
    static constexpr int kGiveUpMs = 30000;

    explicit SentenceFinder(QObject* parent = nullptr);
    ~SentenceFinder() override;

    // Finds the sentences of each article `fetcher` holds whole, from now on (another fetcher
    // before it is left).
    void listenTo(ArticleFetcher* fetcher);
    // Finds the sentences of `address` in `bytes` (a whole audio file), after those already asked
    // for, unless they have been found already.
    void find(const QString& address, const QByteArray& bytes);

    // What is known of `address` now; nothing when it has not been looked at.
    SentenceStarts startsOf(const QString& address) const { return m_found.value(address); }
    // Whether an article is being looked at, or waits for its turn.
    bool isBusy() const { return m_job != nullptr || !m_waiting.isEmpty(); }
    // For tests: what the finder would have found.
    void setStarts(const QString& address, const SentenceStarts& starts);

Q_SIGNALS:
    // The sentences of `address` have been looked for, to its end or as far as it could be
    // decoded.
    void found(const QString& address);

private:
    struct Job;
    void startNext();
    void finishJob(quint64 serial, bool whole);
    void keep(const QString& address, const SentenceStarts& starts);

    QPointer<ArticleFetcher> m_fetcher;
    QStringList m_waiting;                  // addresses whose copy waits for its turn
    QHash<QString, QByteArray> m_given;     // copies handed over by find(), not by the fetcher
    QHash<QString, SentenceStarts> m_found;
    QStringList m_foundOrder;               // oldest first
    std::unique_ptr<Job> m_job;
    quint64 m_serial = 0;
    QTimer m_giveUp;
};
