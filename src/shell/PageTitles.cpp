// The page's article titles as a list of the window's own (Ctrl+T), and the pick from it: the
// way through a page for a listener who cannot see it, where every Tab onto a title would pick
// it. Ctrl+T acts wherever the focus is in the window, like Ctrl+I.
#include "picking/TWebBrowser.h"
#include "shell/ArticleEntry.h"
#include "shell/PageTitlesModel.h"
#include "shell/TFPlayListB.h"
#include "shell/TPageTitles.h"
#include "ui_TFPlayListB.h"

#include <QListWidget>
#include <QShortcut>

void TFPlayListB::connectPageTitles()
{
    m_titles = new TPageTitles(m_ui->WebBrowser1, m_ui->Panel2);
    m_titles->setObjectName(QStringLiteral("PageTitles"));
    m_titles->onPick = [this](const QString& href, const QString& title) { pickTitle(href, title); };
    m_titles->onSay = [this](const QString& text) { announce(text, Repeat::Always); };
    m_titles->onPlaced = [this] { placeStateLine(); };

    // Which titles are in the playlist, whatever changed it. Asked of the playlist's model alone:
    // it empties itself as the window goes, when the window's other parts are gone already.
    QAbstractItemModel* playlist = m_ui->ListBox1->model();
    auto listed = [titles = m_titles, playlist] {
        QSet<QString> entries;
        for (int i = 0; i < playlist->rowCount(); ++i)
            entries.insert(playlist->index(i, 0).data().toString());
        titles->model()->setListed(entries);
    };
    connect(playlist, &QAbstractItemModel::rowsInserted, m_titles, listed);
    connect(playlist, &QAbstractItemModel::rowsRemoved, m_titles, listed);
    connect(playlist, &QAbstractItemModel::modelReset, m_titles, listed);
    connect(playlist, &QAbstractItemModel::dataChanged, m_titles, listed);

    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    key->setObjectName(QStringLiteral("titlesKey"));
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] {
        if (m_titles->hasKeyboard())
            m_titles->close();
        else
            m_titles->open();
    });
}

void TFPlayListB::pickTitle(const QString& href, const QString& title)
{
    // It waits its turn like a mouse-over, and is one when it runs: the same rules, the same
    // sound and announcement. What the rules would turn away silently under the pointer is said
    // here, each time, since the listener asked for this one.
    runHandler([this, href, title] {
        if (readingHoldsPicks()) {
            announce(QStringLiteral("Lettura in corso, %1 non aggiunto: StopCancTutto svuota la PlayList e ne fa "
                                    "scegliere una nuova")
                         .arg(title),
                     Repeat::Always);
            return;
        }
        const QString entry = articleEntryOf(href);
        if (playlistRow(entry) >= 0) {
            announce(QStringLiteral("Già nella PlayList: %1").arg(title), Repeat::Always);
            return;
        }
        if (playlistIsFull()) {
            announceFullPlaylist(title, Repeat::Always);
            return;
        }
        const int before = m_ui->ListBox1->count();
        m_ui->WebBrowser1->mouseOverLink(href, title);
        if (m_ui->ListBox1->count() == before)  // the page is going (a new one loads)
            announce(QStringLiteral("%1 non aggiunto: la pagina sta cambiando").arg(title), Repeat::Always);
    }, HandlerGate::Kind::OutsideReading);
}
