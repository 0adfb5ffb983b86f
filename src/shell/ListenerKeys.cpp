// The listener's controls beside the buttons, by key and in the playlist's menu, all through the
// window's transport:
//
//   Alt+Left / Alt+Right   10 s back / forward in the article playing or paused
//   Alt+Shift+Left / Alt+Shift+Right   back to the start of the sentence heard / on to the next
//   Ctrl+Delete            the article being read leaves the playlist (a text box keeps it)
//   Ctrl+D                 end the reading at the end of this article, or not (a text box keeps it)
//   Ctrl+Up / Ctrl+Down    the volume 10 % up / down
//   in the playlist: Delete takes out the selected entry, Alt+Up / Alt+Down move it one place,
//   the Menu key and Shift+F10 open the playlist's menu for it.
//
// The seeks and the taking out are commands of the reading: they wait their turn behind an Open
// like a click. The volume and the end are not: they act at once, as the speed does.
#include "shell/KeysLeftToFocus.h"
#include "shell/SentenceResume.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>

namespace {

// The playlist's own keys. Installed after the list's watcher of chosen entries, it sees the keys
// first: these move or take out an entry, which is not choosing one to play.
class PlaylistKeys : public QObject {
public:
    PlaylistKeys(QListWidget* list, TFPlayListB& window) : QObject(list), m_list(list), m_window(window)
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_list || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const int row = selectedRow();
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
            const QRect at = row >= 0 ? m_list->visualItemRect(m_list->item(row)) : QRect();
            const QPoint where = at.isValid() ? at.center() : QPoint(4, 4);
            m_window.playlistMenu(row)->popup(m_list->viewport()->mapToGlobal(where));
            key->accept();
            return true;
        }
        const bool takeOut = key->key() == Qt::Key_Delete && mods == Qt::NoModifier;
        const bool move = (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && mods == Qt::AltModifier;
        if (!takeOut && !move)
            return false;
        key->accept();
        if (row < 0)
            return true;  // nothing chosen: nothing to take out or move (nor is an entry chosen now)
        const QString entry = m_list->item(row)->text();
        if (takeOut) {
            m_window.runHandler([w = &m_window, entry] { w->transport().takeOut(entry); });
        } else {
            const int delta = key->key() == Qt::Key_Up ? -1 : 1;
            m_window.runHandler([w = &m_window, entry, delta] {
                if (const int at = w->playlistRow(entry); at >= 0)
                    w->transport().move(at, delta);
            });
        }
        return true;
    }

private:
    int selectedRow() const
    {
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        return selected.isEmpty() ? -1 : m_list->row(selected.first());
    }

    QListWidget* m_list;
    TFPlayListB& m_window;
};

}  // namespace

void TFPlayListB::connectListenerKeys()
{
    struct Key {
        const char* name;
        QKeySequence keys;
        std::function<void()> what;
    };
    const Key keys[] = {
        {"backKey", QKeySequence(Qt::ALT | Qt::Key_Left), [this] { runHandler([this] { transport().stepBack(); }); }},
        {"forwardKey", QKeySequence(Qt::ALT | Qt::Key_Right),
         [this] { runHandler([this] { transport().stepForward(); }); }},
        {"sentenceBackKey", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left),
         [this] { runHandler([this] { transport().sentenceBack(); }); }},
        {"sentenceForwardKey", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right),
         [this] { runHandler([this] { transport().sentenceForward(); }); }},
        {"takeOutKey", QKeySequence(Qt::CTRL | Qt::Key_Delete),
         [this] { runHandler([this] { transport().takeOutHeard(); }); }},
        {"endAfterKey", QKeySequence(Qt::CTRL | Qt::Key_D),
         [this] { transport().setEndAfterThis(!transport().endsAfterThis()); }},
        {"louderKey", QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { transport().volumeUp(); }},
        {"softerKey", QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { transport().volumeDown(); }},
    };
    for (const Key& k : keys) {
        auto* shortcut = new QShortcut(k.keys, this);
        shortcut->setObjectName(QLatin1String(k.name));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, k.what);
    }
    new PlaylistKeys(ui()->ListBox1, *this);
    addSentenceItems();
    const QString tip = ui()->ListBox1->toolTip();
    const QString keysTip = QStringLiteral(
        "Canc toglie l'articolo scelto, Alt+Freccia su/giù lo sposta; tasto Menu o Maiusc+F10 per il menu");
    ui()->ListBox1->setToolTip(tip.isEmpty() ? keysTip : tip + QLatin1Char('\n') + keysTip);
}

void TFPlayListB::addTakeOutItem(QMenu& menu, int row)
{
    const QListWidgetItem* item = row >= 0 ? ui()->ListBox1->item(row) : nullptr;
    QAction* takeOut = menu.addAction(QStringLiteral("Togli dalla PlayList"));
    takeOut->setObjectName(QStringLiteral("takeOutItem"));
    takeOut->setShortcut(QKeySequence(Qt::Key_Delete));
    takeOut->setToolTip(QStringLiteral("Toglie questo articolo dalla PlayList: Canc (Ctrl+Canc per quello in lettura)"));
    takeOut->setEnabled(item != nullptr);
    if (item) {
        const QString entry = item->text();
        connect(takeOut, &QAction::triggered, this, [this, entry] { runHandler([this, entry] { transport().takeOut(entry); }); });
    }
    menu.addSeparator();
}

void TFPlayListB::addEndItems(QMenu& menu)
{
    menu.addSeparator();
    auto* group = new QActionGroup(&menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    QAction* afterThis = menu.addAction(QStringLiteral("Fine dopo questo articolo"));
    afterThis->setObjectName(QStringLiteral("endAfterItem"));
    afterThis->setCheckable(true);
    afterThis->setChecked(transport().endsAfterThis());
    afterThis->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    afterThis->setToolTip(QStringLiteral("La lettura si ferma alla fine dell'articolo in lettura: Ctrl+D"));
    afterThis->setActionGroup(group);
    connect(afterThis, &QAction::triggered, this, [this](bool on) { transport().setEndAfterThis(on); });
    for (int minutes : {15, 30, 60}) {
        QAction* in = menu.addAction(QStringLiteral("Fine tra %1 minuti").arg(minutes));
        in->setCheckable(true);
        in->setChecked(transport().endsInMinutes() == minutes);
        in->setToolTip(QStringLiteral("Il suono sfuma e la lettura va in pausa tra %1 minuti; Pausa/Leggi riprende")
                           .arg(minutes));
        in->setActionGroup(group);
        connect(in, &QAction::triggered, this, [this, minutes](bool on) {
            if (on)
                transport().endIn(minutes);
            else {
                transport().endNone();
                announce(QStringLiteral("fine tra %1 minuti annullata").arg(minutes));
            }
        });
    }
}

// Below the speeds in the playlist's menu: the moves by sentence, and the choice of where a resume
// after a long pause goes on from.
void TFPlayListB::addSentenceItems()
{
    const struct {
        const char* name;
        QString text;
        QKeySequence keys;
        QString tip;
        void (Transport::*move)();
    } items[] = {
        {"sentenceBackItem", QStringLiteral("Frase precedente"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left),
         QStringLiteral("All'inizio della frase in ascolto; nel suo primo secondo, a quella prima: Alt+Maiusc+Freccia sinistra"),
         &Transport::sentenceBack},
        {"sentenceForwardItem", QStringLiteral("Frase successiva"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right),
         QStringLiteral("All'inizio della frase dopo quella in ascolto: Alt+Maiusc+Freccia destra"),
         &Transport::sentenceForward},
    };
    for (const auto& item : items) {
        // Not the window's: a shortcut of an action of the window would clash with the key's own.
        auto* action = new QAction(item.text, &transport());
        action->setObjectName(QLatin1String(item.name));
        action->setShortcut(item.keys);
        action->setToolTip(item.tip);
        connect(action, &QAction::triggered, this, [this, move = item.move] { runHandler([this, move] { (transport().*move)(); }); });
        addPlaylistMenuAction(action);
    }
    addPlaylistMenuAction(transport().sentenceResume().action());
}
