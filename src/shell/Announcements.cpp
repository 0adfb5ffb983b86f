// What a screen reader hears besides the controls themselves: a pick, an article starting and the
// end of the reading. They go to a status label that takes no room in the window; each new text
// changes its accessible name, which reaches the desktop's accessibility bus (AT-SPI) as a name
// change of that label. The playlist itself reports each new entry as a change of its rows.
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>

namespace {
constexpr int kPlaylistLimit = 10;
}  // namespace

void TFPlayListB::connectAnnouncements()
{
    auto* label = new QLabel(m_ui->Panel1);
    m_announcement = label;
    label->setObjectName(QStringLiteral("Annuncio"));
    label->setAccessibleDescription(QStringLiteral("Annunci della lettura: articoli scelti, articolo in lettura, fine"));
    // Seen by assistive technology, not on the screen: no control moves for it.
    label->setGeometry(0, 0, 0, 0);
    label->lower();

    QAbstractItemModel* playlist = m_ui->ListBox1->model();
    connect(playlist, &QAbstractItemModel::rowsInserted, this, [this, playlist](const QModelIndex&, int, int last) {
        // The list itself says it has a new entry (item views do not tell AT-SPI of new rows).
        if (QAccessible::isActive()) {
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_ui->ListBox1);
            if (QAccessibleInterface* item = list ? list->child(last) : nullptr) {
                QAccessibleEvent created(item, QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&created);
            }
        }
        const QString entry = playlist->index(last, 0).data().toString();
        announce(QStringLiteral("Scelto %1: %2 di %3 nella PlayList")
                     .arg(entry)
                     .arg(playlist->rowCount())
                     .arg(kPlaylistLimit));
    });
    // An emptied playlist starts afresh: the same pick as before is news again.
    connect(playlist, &QAbstractItemModel::modelReset, label, &QLabel::clear);
}

void TFPlayListB::announce(const QString& text)
{
    // Asked on every tick after the reading's end: only a new text is news.
    if (!m_announcement || m_announcement->text() == text)
        return;
    m_announcement->setText(text);
}
