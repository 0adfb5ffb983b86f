// Taking an entry out of the playlist, and moving one, with the reading's counters kept true.
//
// PlayIndex is the row of the article being read (or the one "Leggi tutto" opens next);
// "Articolo:" (NStrLink) is PlayIndex + 1 while that article is read or after it was, PlayIndex
// before it starts. Both follow that article when entries before it leave or move, so the number
// is always its place in the list; the total (TotLink, once the reading has set it) is the count.
// After the end they stay on the last entry there is (PlayIndex the last row, "Articolo:" the
// count), as the end of the last article left them.
#include "common/ReadingText.h"
#include "reading/ArticleFetcher.h"
#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QListWidget>
#include <QTimer>

int Transport::heardRow() const
{
    if (state().does(ReadingState::Command::TakeOutHeard) != ReadingState::Does::TakeOut)
        return -1;
    return m_window.rowBeingRead();
}

void Transport::takeOutHeard()
{
    const int row = heardRow();
    if (row >= 0)
        takeOut(row);
}

void Transport::takeOut(int row)
{
    Ui::TFPlayListB* u = m_window.ui();
    QListWidget* list = u->ListBox1;
    if (row < 0 || row >= list->count())
        return;
    TMediaPlayer* player = u->MediaPlayer1;
    const QString entry = list->item(row)->text();
    const QString address = m_window.audioAddress(entry);
    const bool heard = row == heardRow();
    int shown = captionToInt(u->NStrLink->text());
    if (heard) {
        // The reading leaves it as at its end, before it goes: what comes after it, opened ahead
        // as the entry "Leggi tutto" opens next, is not let go of with it (while it goes the
        // reading is halted, so that the player takes that one for the one to have ready).
        m_window.Timer1->stop();
        player->Stop();
        shown = PlayIndex;
        u->NStrLink->setText(QString::number(shown));
    }
    if (row < PlayIndex) {
        --PlayIndex;
        --shown;
    } else if (row == PlayIndex && shown > PlayIndex) {
        --shown;  // it had been read: the ones read are one fewer
    }
    const QString title = m_window.entryTitle(row);  // a screen reader knows the article by it
    delete list->takeItem(row);
    const int count = list->count();
    // The last entry read went: the reading stands after the last one there is.
    if (count > 0 && PlayIndex >= count && shown >= count)
        PlayIndex = count - 1;
    u->NStrLink->setText(QString::number(shown));
    if (!u->TotLink->text().isEmpty())
        u->TotLink->setText(QString::number(count));
    // A hover over an anchor that is not an article adds the name last taken from a link again:
    // one taken out must not come back that way.
    if (ArticleName == entry)
        ArticleName.clear();
    m_window.announce(QStringLiteral("tolto: %1").arg(title), TFPlayListB::Repeat::Always);

    // Its copy is let go of once nothing reads from it, also when the next one fails to open.
    const struct LetGo {
        TMediaPlayer* player;
        const QString& address;
        ~LetGo()
        {
            if (player->FileName() != address && player->fetcher())
                player->fetcher()->drop(address);
        }
    } letGo{player, address};
    if (heard) {
        // The reading goes on, as at the article's own end: if the next one cannot be opened, the
        // timer stays on and the player closed, as when the tick moves on.
        m_window.Timer1->start();
        if (PlayIndex < count && shown == PlayIndex)
            m_window.btMCILeggiClick(u->btMCILeggi);
        else
            player->setPosition(player->TrackLength(1));  // it was the last: the next tick ends the reading there
    }
}

void Transport::takeOut(const QString& entry)
{
    takeOut(m_window.playlistRow(entry));
}

void Transport::move(int row, int delta)
{
    Ui::TFPlayListB* u = m_window.ui();
    QListWidget* list = u->ListBox1;
    const int to = row + delta;
    if (row < 0 || row >= list->count() || to < 0 || to >= list->count() || delta == 0)
        return;
    const int shown = captionToInt(u->NStrLink->text());
    const int ahead = shown - PlayIndex;  // 1 while or after it is read, 0 before
    int index = PlayIndex;
    // Nothing read yet: the reading starts at the top of the list, whatever stands there. After
    // the end the reading stands after the last entry, whatever the order: the next tick must
    // find nothing more to read.
    if ((PlayIndex == 0 && shown == 0) || state().is(Reading::Ended))
        index = PlayIndex;
    else if (row == PlayIndex)
        index = to;
    else if (row < PlayIndex && to >= PlayIndex)
        index = PlayIndex - 1;
    else if (row > PlayIndex && to <= PlayIndex)
        index = PlayIndex + 1;
    // Moved, not taken out and put back: its copy, its fetch and the list's news of new entries
    // are not touched.
    QAbstractItemModel* model = list->model();
    if (!model->moveRow(QModelIndex(), row, QModelIndex(), delta > 0 ? to + 1 : to))
        return;
    PlayIndex = index;
    u->NStrLink->setText(QString::number(index + ahead));
    list->setCurrentRow(to);
    m_window.announce(QStringLiteral("spostato: %1, %2 di %3").arg(m_window.entryTitle(to)).arg(to + 1).arg(list->count()));
}
