#include "shell/PageTitlesModel.h"

#include "shell/ArticleEntry.h"

#include <QHash>

QVector<PageTitlesModel::Title> PageTitlesModel::titlesOf(const QList<PageLink>& links)
{
    QVector<Title> titles;
    QSet<QString> seen;
    for (const PageLink& link : links) {
        const QString entry = articleEntryOf(link.href);
        if (entry.isEmpty() || seen.contains(entry))
            continue;
        seen.insert(entry);
        // Called as the announcements call it: by its text, or by its entry when it shows none.
        titles.append({entry, link.href, link.text.isEmpty() ? entry : link.text, link.heading});
    }
    return titles;
}

void PageTitlesModel::clear()
{
    if (!m_rows.isEmpty())
        replaceAll({});
}

void PageTitlesModel::replaceAll(QVector<Title> titles)
{
    beginResetModel();
    m_rows = std::move(titles);
    endResetModel();
}

void PageTitlesModel::setLinks(const QList<PageLink>& links)
{
    QVector<Title> next = titlesOf(links);
    if (next == m_rows)
        return;
    if (m_rows.isEmpty() || next.isEmpty()) {
        replaceAll(std::move(next));
        return;
    }
    QHash<QString, int> nextRow;
    nextRow.reserve(next.size());
    for (int i = 0; i < next.size(); ++i)
        nextRow.insert(next[i].entry, i);
    // The rows that stay must stay in their order; a page that reorders them starts the list
    // again.
    int last = -1;
    for (const Title& t : std::as_const(m_rows)) {
        const auto it = nextRow.constFind(t.entry);
        if (it == nextRow.constEnd())
            continue;
        if (*it < last) {
            replaceAll(std::move(next));
            return;
        }
        last = *it;
    }
    // What each staying row said, to tell which of them now say something else.
    QHash<QString, std::pair<Title, bool>> before;
    before.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        before.insert(m_rows[i].entry, {m_rows[i], startsGroup(i)});

    // The rows gone, run by run from the end.
    for (int r = int(m_rows.size()) - 1; r >= 0;) {
        if (nextRow.contains(m_rows[r].entry)) {
            --r;
            continue;
        }
        const int end = r;
        while (r >= 0 && !nextRow.contains(m_rows[r].entry))
            --r;
        beginRemoveRows(QModelIndex(), r + 1, end);
        m_rows.remove(r + 1, end - r);
        endRemoveRows();
    }
    // The new rows, run by run, where the page has them: the rows left are now in the page's
    // order, each somewhere after the row of `next` with its index.
    for (int i = 0; i < next.size();) {
        if (i < m_rows.size() && m_rows[i].entry == next[i].entry) {
            ++i;
            continue;
        }
        const QString stop = i < m_rows.size() ? m_rows[i].entry : QString();
        int j = i;
        while (j < next.size() && (stop.isEmpty() || next[j].entry != stop))
            ++j;
        beginInsertRows(QModelIndex(), i, j - 1);
        m_rows.insert(i, j - i, Title());
        std::copy(next.begin() + i, next.begin() + j, m_rows.begin() + i);
        endInsertRows();
        i = j;
    }
    // The rows that stayed with a new text, heading or place under it.
    m_rows = std::move(next);
    int first = -1;
    for (int i = 0; i <= m_rows.size(); ++i) {
        bool changed = false;
        if (i < m_rows.size()) {
            const auto it = before.constFind(m_rows[i].entry);
            changed = it != before.constEnd() && (it->first != m_rows[i] || it->second != startsGroup(i));
        }
        if (changed && first < 0)
            first = i;
        if (!changed && first >= 0) {
            Q_EMIT dataChanged(index(first), index(i - 1));
            first = -1;
        }
    }
}

void PageTitlesModel::setListed(const QSet<QString>& entries)
{
    if (entries == m_listed)
        return;
    const QSet<QString> was = std::exchange(m_listed, entries);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString& entry = m_rows[i].entry;
        if (was.contains(entry) != m_listed.contains(entry))
            Q_EMIT dataChanged(index(i), index(i), {ListedRole, Qt::AccessibleTextRole, Qt::DisplayRole});
    }
}

int PageTitlesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

bool PageTitlesModel::startsGroup(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].group.isEmpty())
        return false;
    return row == 0 || m_rows[row - 1].group != m_rows[row].group;
}

QString PageTitlesModel::spokenText(int row) const
{
    const Title& t = m_rows[row];
    QString text = t.title;
    if (m_listed.contains(t.entry))
        text += QStringLiteral(", nella PlayList");
    if (startsGroup(row))
        text += QStringLiteral(", sezione %1").arg(t.group);
    return text;
}

QVariant PageTitlesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const int row = index.row();
    const Title& t = m_rows[row];
    switch (role) {
    case Qt::DisplayRole:
        return t.title;
    case Qt::ToolTipRole:
        // The page's text, shown as it is: a tooltip would take markup in it for its own.
        return QStringLiteral("<p>%1</p>").arg(t.title.toHtmlEscaped());
    case Qt::AccessibleTextRole:
        return spokenText(row);
    case HrefRole:
        return t.href;
    case EntryRole:
        return t.entry;
    case GroupRole:
        return t.group;
    case StartsGroupRole:
        return startsGroup(row);
    case ListedRole:
        return m_listed.contains(t.entry);
    default:
        return QVariant();
    }
}

Qt::ItemFlags PageTitlesModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
