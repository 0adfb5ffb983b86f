// What a screen reader hears besides the controls themselves: each pick (and a pick the full
// list refuses), each article as it starts, a pause and a resume, the end of the reading, the list
// emptied, a new speed, a page loaded, and where the reading stands when asked. Each becomes a
// notification that takes no room in the window (TAnnouncer); the screen reader speaks each one
// once, wherever the focus is.
#include "common/ReadingText.h"
#include "shell/ArticleEntry.h"
#include "reading/TMediaPlayer.h"
#include "shell/AccessibilityThrottle.h"
#include "shell/AccessibleRoles.h"
#include "shell/ReadingState.h"
#include "shell/SharedState.h"
#include "shell/StateLine.h"
#include "shell/TAnnouncer.h"
#include "picking/TWebBrowser.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QAccessible>
#include <QListWidget>
#include <QShortcut>
#include <QWebEngineView>

#include <algorithm>

void TFPlayListB::connectAnnouncements()
{
    m_announcer = new TAnnouncer(m_ui->Panel1);
    m_announcer->setObjectName(QStringLiteral("Annuncio"));

    // The box the page's link text goes to is covered by the panels: no one sees it, and a
    // screen reader that read it would read raw addresses.
    AccessibleRoles::hideFromScreenReader(m_ui->elementInfo);
    // The panels only group the controls: a screen reader would name them each time the window
    // gets the focus, by a caption no one sees.
    m_ui->Panel1->setAccessibleName(QString());
    m_ui->Panel2->setAccessibleName(QString());

    QAbstractItemModel* playlist = m_ui->ListBox1->model();
    connect(playlist, &QAbstractItemModel::rowsInserted, this, [this, playlist](const QModelIndex&, int, int last) {
        // The list itself says it has a new entry.
        AccessibleRoles::tellRowsJoined(m_ui->ListBox1, last, last);
        if (m_restoring)
            return;
        announce(QStringLiteral("Scelto %1: %2 di %3 nella PlayList")
                     .arg(entryTitle(last))
                     .arg(playlist->rowCount())
                     .arg(kPlaylistCapacity));
    });

    // A new page in the view: which one (a screen reader says nothing of its own when it loads).
    QWebEngineView* view = m_ui->WebBrowser1->view();
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
        if (ok && view->url() != m_announcedPage && !view->title().isEmpty()) {
            m_announcedPage = view->url();
            announce(QStringLiteral("Pagina: %1").arg(view->title()), Repeat::Always);
        }
    });

    // Where the reading stands, asked from anywhere in the window.
    auto* where = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    where->setObjectName(QStringLiteral("whereKey"));
    where->setContext(Qt::WindowShortcut);
    auto* throttle = new AccessibilityThrottle(m_ui->ScrollBar1, m_ui->Label1, this);
    connect(where, &QShortcut::activated, this, [this, throttle] {
        throttle->tellNow();
        const QString state = readingState();
        announce(state, Repeat::Always);
        if (m_stateLine)
            m_stateLine->showSentence(state);
    });
}

void TFPlayListB::announce(const QString& text, Repeat repeat)
{
    if (!m_announcer)
        return;
    m_announcer->say(text, repeat == Repeat::Always);
}

QString TFPlayListB::entryTitle(int row) const
{
    const QListWidgetItem* item = m_ui->ListBox1->item(row);
    if (!item)
        return QString();
    const QString title = item->data(Qt::AccessibleTextRole).toString();
    return title.isEmpty() ? item->text() : title;
}

QString TFPlayListB::readingState() const
{
    // What the listener has set besides, when it is not as the program starts.
    QString settings = StateLine::settingsParts(*this).join(QStringLiteral("; "));
    if (!settings.isEmpty())
        settings.prepend(QStringLiteral("; "));
    const Ui::TFPlayListB* u = m_ui.get();
    const ReadingState now(*this);
    const int row = playlistRow(CurrentFileName);
    const QString title = row >= 0 ? entryTitle(row) : CurrentFileName;
    TMediaPlayer* player = u->MediaPlayer1;
    switch (now.now()) {
    case Reading::Playing:
    case Reading::Paused:
        return QStringLiteral("%1; Articolo %2 di %3; %4; %5")
            .arg(title, u->NStrLink->text(), u->TotLink->text(), u->ScrollBar1->progressText(),
                 now.is(Reading::Playing) ? QStringLiteral("in lettura") : QStringLiteral("in pausa"))
            + settings;
    case Reading::Alone:
    case Reading::AlonePaused:
        // No reading runs, so no counters and no progress display: the place is the player's own.
        return QStringLiteral("%1; %2; %3")
            .arg(title, progressPercentText(std::max<qint64>(0, player->Position()), player->TrackLength(1)),
                 now.is(Reading::Alone) ? QStringLiteral("in lettura") : QStringLiteral("in pausa"))
            + settings;
    case Reading::Waiting:
        return QStringLiteral("%1; in apertura").arg(title) + settings;
    case Reading::Ended:
    case Reading::Empty:
    case Reading::Idle:
    case Reading::OpenFailed:
        break;
    }
    // The reading is over once its last article stopped at its end; an article that failed to
    // open leaves nothing open.
    const QString state = now.is(Reading::Ended) ? QStringLiteral("Lettura finita") : QStringLiteral("Fermo");
    return QStringLiteral("%1; %2 di %3 nella PlayList").arg(state).arg(u->ListBox1->count()).arg(kPlaylistCapacity) + settings;
}
