#pragma once
#include "picking/TPageLinks.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QVector>

// The article titles of the shown page, one row per article a mouse-over there would pick: the
// page's links that pass the playlist's test, each article once (its first link), in the page's
// order. A row shows the link's text (its entry when it shows none), knows the heading it comes
// under and whether its article is in the playlist.
//
// A new reading of the same page is merged in: rows that stay keep their place (and the view its
// current row), new ones are inserted where the page has them and gone ones removed, so a page
// that adds links does not make the list start again.
class PageTitlesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        HrefRole = Qt::UserRole + 1,  // the link, as the browser resolved it
        EntryRole,                    // the playlist entry it picks
        GroupRole,                    // the heading it comes under; empty before any
        StartsGroupRole,              // true for the first row under its heading
        ListedRole,                   // its article is in the playlist
    };

    struct Title {
        QString entry;
        QString href;
        QString title;
        QString group;
        bool operator==(const Title&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    // The rows a reading of the page gives, without the merge.
    static QVector<Title> titlesOf(const QList<PageLink>& links);

    void setLinks(const QList<PageLink>& links);
    void clear();
    // The playlist's entries now; rows whose state changes say so (dataChanged).
    void setListed(const QSet<QString>& entries);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // What a screen reader says for a row: the title first, then whether it is in the playlist,
    // then its heading where a new one starts.
    QString spokenText(int row) const;

private:
    bool startsGroup(int row) const;
    void replaceAll(QVector<Title> titles);

    QVector<Title> m_rows;
    QSet<QString> m_listed;
};
