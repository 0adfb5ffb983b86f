// The playlist's copies in memory: every entry fetched as it joins, in the order of the turns.
#include "reading/TMediaPlayer.h"

#include "reading/ArticleFetcher.h"
#include "reading/SentenceFinder.h"

#include <QAbstractItemModel>

#include <algorithm>

void TMediaPlayer::setCopyBudget(qint64 bytes)
{
    m_copyBudget = bytes;
    if (m_fetcher && !m_ownFetcher)
        m_fetcher->setBudget(bytes);
}

// The article read now (or the one the reading would open first) and those after it, whose turns
// are to come; then those before it, already read, the nearest first (for "Prec").
void TMediaPlayer::updateTurns()
{
    if (!m_playlist || !m_fetcher || m_ownFetcher)
        return;
    QStringList rows;
    for (int row = 0; row < m_playlist->rowCount(); ++row)
        rows << m_addressOf(m_playlist->index(row, 0).data().toString());
    qsizetype now = rows.indexOf(m_fileName);
    if (now < 0 && m_opensFirst)
        now = rows.indexOf(m_opensFirst());
    now = std::max<qsizetype>(now, 0);
    QStringList turns = rows.mid(now);
    const qsizetype coming = turns.size();
    for (qsizetype row = now - 1; row >= 0; --row)
        turns << rows.at(row);
    m_fetcher->setTurns(turns, coming);
}

void TMediaPlayer::prefetchPlaylist(QAbstractItemModel* playlist, const QString& siteOrigin,
                                    std::function<QString(const QString&)> addressOf)
{
    dropPrepared();
    delete m_fetcher;
    m_fetcher = new ArticleFetcher(siteOrigin, this);
    m_ownFetcher = false;
    m_sentences->listenTo(m_fetcher);
    if (m_copyBudget)
        m_fetcher->setBudget(*m_copyBudget);
    m_playlist = playlist;
    m_addressOf = addressOf;
    // A change of the playlist may change which entry comes next.
    connect(playlist, &QAbstractItemModel::rowsInserted, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    connect(playlist, &QAbstractItemModel::rowsRemoved, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    connect(playlist, &QAbstractItemModel::modelReset, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    connect(playlist, &QAbstractItemModel::dataChanged, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    connect(playlist, &QAbstractItemModel::rowsMoved, this, &TMediaPlayer::reconsiderFollowing, Qt::UniqueConnection);
    // The entry after the one playing may become whole while it plays.
    connect(m_fetcher, &ArticleFetcher::settled, this, [this](const QString&, ArticleFetcher::State state) {
        if (state == ArticleFetcher::State::Complete)
            prepareFollowing();
    });
    auto fetchRows = [this, playlist, addressOf](int first, int last) {
        for (int row = first; row <= last; ++row)
            m_fetcher->fetch(addressOf(playlist->index(row, 0).data().toString()));
    };
    connect(playlist, &QAbstractItemModel::rowsInserted, m_fetcher,
            [fetchRows](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    fetchRows(first, last);
            });
    // The playlist is emptied as a whole ("StopCancTutto", the exit); an entry taken out alone lets
    // go of its copy where it is taken out, once nothing reads it.
    connect(playlist, &QAbstractItemModel::modelReset, m_fetcher, [this, playlist, fetchRows] {
        m_fetcher->dropAll();
        if (playlist->rowCount() > 0)
            fetchRows(0, playlist->rowCount() - 1);
    });
    connect(playlist, &QAbstractItemModel::rowsRemoved, m_fetcher, [this, playlist] {
        if (playlist->rowCount() == 0)
            m_fetcher->dropAll();
    });
    if (playlist->rowCount() > 0)
        fetchRows(0, playlist->rowCount() - 1);
}
