// The reading speed: its choices, where the window offers them, and the setting that keeps it.
//
// Choosing a speed is not a command of the reading: it sets the player's speed at once, also
// while a handler waits its turn behind an Open (see HandlerGate), and nothing waits for it.
//
// Keys: + and - (also on the keypad) act anywhere in the window except in the page, which keeps
// them for its own text boxes; Ctrl++ and Ctrl+- act everywhere, the page included. A right click
// on the playlist opens the playlist's menu, which holds the speeds. The progress bar keeps its
// own menu, the scroll bar's (its items seek, to the start and the end among them).
#include "shell/PlaybackSpeed.h"

#include "shell/KeysLeftToFocus.h"
#include "shell/SettingsKeys.h"

#include "reading/TMediaPlayer.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <cmath>

double nearestSpeed(double rate)
{
    if (!(rate > 0))
        return 1.0;  // also not a number
    if (rate >= kFastestSpeed)
        return kFastestSpeed;
    double best = kSpeeds[0];
    for (double s : kSpeeds)
        if (std::abs(s - rate) < std::abs(best - rate))
            best = s;
    return best;
}

double fasterSpeed(double rate)
{
    for (double s : kSpeeds)
        if (s > rate + 1e-9)
            return s;
    return kFastestSpeed;
}

double slowerSpeed(double rate)
{
    for (auto it = std::rbegin(kSpeeds); it != std::rend(kSpeeds); ++it)
        if (*it < rate - 1e-9)
            return *it;
    return kSlowestSpeed;
}

QString speedCaption(double rate)
{
    return QString::number(rate, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral("×");
}

void keepSpeedIn(TMediaPlayer& player, QSettings& settings)
{
    const double remembered = readSetting(settings, kSpeedSettingsKey).toDouble();
    if (remembered != player.rate())
        player.setRate(remembered);
    QObject::connect(&player, &TMediaPlayer::rateChanged, &player, [&settings](double rate) {
        settings.setValue(QLatin1String(kSpeedSettingsKey), rate);
        settings.sync();
    });
}

namespace {

const QString kKeysTip = QStringLiteral(
    "Velocità di lettura: tasto destro per il menu; + e - fuori dalla pagina, Ctrl++ e Ctrl+- ovunque");

}  // namespace

void TFPlayListB::setSpeed(double rate)
{
    TMediaPlayer* player = ui()->MediaPlayer1;
    const double before = player->rate();
    player->setRate(rate);
    if (player->rate() != before)
        announce(QStringLiteral("Velocità %1").arg(speedCaption(player->rate())));
}

QMenu* TFPlayListB::playlistMenu(int row)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("playlistMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTitle(QStringLiteral("Velocità"));
    menu->setToolTipsVisible(true);
    addTakeOutItem(*menu, row);
    auto* group = new QActionGroup(menu);
    const double current = ui()->MediaPlayer1->rate();
    for (double s : kSpeeds) {
        QAction* action = menu->addAction(speedCaption(s));
        action->setCheckable(true);
        action->setChecked(s == current);
        action->setActionGroup(group);
        connect(action, &QAction::triggered, this, [this, s] { setSpeed(s); });
    }
    addEndItems(*menu);
    m_playlistMenuActions.removeAll(nullptr);
    if (!m_playlistMenuActions.isEmpty())
        menu->addSeparator();
    for (QAction* extra : m_playlistMenuActions)
        menu->addAction(extra);
    return menu;
}

void TFPlayListB::addPlaylistMenuAction(QAction* action)
{
    m_playlistMenuActions << action;
}

void TFPlayListB::connectPlaybackSpeed()
{
    Ui::TFPlayListB* u = ui();
    // The menu pops up and returns: no event loop of its own runs inside the right click.
    // The list reports where it was asked in its viewport's coordinates.
    QListWidget* list = u->ListBox1;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        playlistMenu(list->indexAt(at).row())->popup(list->viewport()->mapToGlobal(at));
    });
    const QString tip = list->toolTip();
    list->setToolTip(tip.isEmpty() ? kKeysTip : tip + QLatin1Char('\n') + kKeysTip);

    auto* faster = new QShortcut(this);
    faster->setObjectName(QStringLiteral("fasterKey"));
    faster->setKeys({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    connect(faster, &QShortcut::activated, this, [this] { setSpeed(fasterSpeed(ui()->MediaPlayer1->rate())); });
    auto* slower = new QShortcut(this);
    slower->setObjectName(QStringLiteral("slowerKey"));
    slower->setKeys({QKeySequence(Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    connect(slower, &QShortcut::activated, this, [this] { setSpeed(slowerSpeed(ui()->MediaPlayer1->rate())); });
    for (QShortcut* s : {faster, slower})
        s->setContext(Qt::WindowShortcut);
    // Plain + and - belong to the page while it has the focus (a text box of the page takes them
    // as text), and to a text box of the window that can be written in; with Ctrl they are the
    // window's everywhere.
    QWidget* page = u->WebBrowser1;
    new KeysLeftToFocus(this, [page](const QKeyEvent& key, QWidget& focus) {
        return (key.key() == Qt::Key_Plus || key.key() == Qt::Key_Minus)
            && !(key.modifiers() & Qt::ControlModifier) && (page->isAncestorOf(&focus) || takesText(focus));
    });
}
