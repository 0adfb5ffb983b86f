// The keyboard's way to the transport buttons. Each key presses its button, so it reaches the
// handler through the button's click, as the mouse does (and ends a wait for the network where a
// click of that button would). The reading key, in its turn, presses the button the state of the
// reading calls for, or pauses an entry heard alone itself (see ReadingState).
//
// The page keeps its own keys: plain Space scrolls it and the arrow keys move in it. Only keys with
// Ctrl, and F1, act while the page has the focus; plain Space acts elsewhere in the window, except
// on a focused button, which it presses as usual. A text box that can be written in (the quick
// guides, a field of the page) keeps Space, Ctrl+Backspace and Ctrl+arrows for its text.
#include "reading/TMediaPlayer.h"
#include "shell/KeysLeftToFocus.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

void TFPlayListB::connectTransportKeys()
{
    Ui::TFPlayListB* u = ui();
    const struct {
        QAbstractButton* button;
        QKeySequence keys;
        QString tip;
    } keyed[] = {
        {u->BitBSucc, QKeySequence(Qt::CTRL | Qt::Key_Right), QStringLiteral("Articolo successivo: Ctrl+Freccia destra")},
        {u->BitBPrec, QKeySequence(Qt::CTRL | Qt::Key_Left), QStringLiteral("Articolo precedente: Ctrl+Freccia sinistra")},
        {u->btMCIStop, QKeySequence(Qt::CTRL | Qt::Key_Backspace),
         QStringLiteral("Ferma la lettura e svuota la PlayList: Ctrl+Backspace")},
        {u->Uscita, QKeySequence(Qt::CTRL | Qt::Key_Q), QStringLiteral("Esce dal programma: Ctrl+Q")},
        {u->Info, QKeySequence(Qt::Key_F1), QStringLiteral("Guida: F1")},
    };
    for (const auto& k : keyed) {
        k.button->setShortcut(k.keys);
        k.button->setToolTip(k.tip);
    }
    const QString spaceWhere = QStringLiteral("Ctrl+Spazio; Spazio fuori dalla pagina e dai pulsanti");
    u->btMCILeggi->setToolTip(QStringLiteral("Legge tutta la PlayList (se non è in corso una lettura): ") + spaceWhere);
    u->PausaLeggi->setToolTip(QStringLiteral("Pausa e ripresa della lettura in corso: ") + spaceWhere);

    // One key for reading: it pauses or resumes what is heard ("Pausa/Leggi" for the reading, the
    // entry itself for one heard alone), and otherwise starts the reading ("Leggi tutto"). Which
    // it does is decided in its turn, as for a click: pressed during a wait for the network, it
    // pauses the article that wait opens.
    auto* read = new QShortcut(this);
    read->setObjectName(QStringLiteral("readKey"));
    read->setKeys({QKeySequence(Qt::Key_Space), QKeySequence(Qt::CTRL | Qt::Key_Space)});
    read->setContext(Qt::WindowShortcut);
    connect(read, &QShortcut::activated, this, [this] { runHandler([this] { transport().playPause(); }); });
    // Plain Space stays with the page (it scrolls) and with a focused button (it presses it). A
    // text box, of the window or of the page, keeps every key it edits with: Ctrl+Backspace
    // deletes a word there rather than the whole playlist.
    QWidget* page = u->WebBrowser1;
    new KeysLeftToFocus(this, [page](const QKeyEvent& key, QWidget& focus) {
        const bool plainSpace = key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier;
        return (plainSpace && (qobject_cast<QAbstractButton*>(&focus) || page->isAncestorOf(&focus)))
            || (editsText(key) && takesText(focus));
    });
}
