#include "shell/PlaceKeeper.h"

#include "common/Log.h"
#include "reading/TMediaPlayer.h"
#include "shell/ReadingState.h"
#include "shell/SettingsKeys.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <algorithm>

PlaceKeeper::PlaceKeeper(TFPlayListB& window, QSettings& settings, QString placeFile, QObject* parent)
    : QObject(parent), m_window(window), m_settings(settings), m_placeFile(std::move(placeFile))
{
    m_on = readSetting(m_settings, kSettingsKey).toBool();

    m_action = new QAction(QStringLiteral("Riprendi la lettura alla riapertura"), this);
    m_action->setObjectName(QStringLiteral("restoreAction"));
    m_action->setCheckable(true);
    m_action->setChecked(m_on);
    connect(m_action, &QAction::toggled, this, &PlaceKeeper::setOn);
    window.addPlaylistMenuAction(m_action);

    // A check every few seconds, and a write only when something changed: a reading writes its
    // place once every few seconds, an idle window writes nothing.
    m_saveSoon.setInterval(kSaveEveryMs);
    connect(&m_saveSoon, &QTimer::timeout, this, &PlaceKeeper::saveIfChanged);
    if (m_on)
        m_saveSoon.start();
    connect(&window, &TFPlayListB::exitStepsComing, this, &PlaceKeeper::programEnds);
    // A session that ends may quit the program without closing its window first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PlaceKeeper::programEnds);
}

PlaceKeeper::~PlaceKeeper()
{
    programEnds();
}

void PlaceKeeper::setOn(bool on)
{
    if (m_action->isChecked() != on)
        m_action->setChecked(on);  // comes back here through toggled
    if (m_on == on)
        return;
    m_on = on;
    m_settings.setValue(QLatin1String(kSettingsKey), on);
    m_settings.sync();
    if (on) {
        m_written = {};
        saveIfChanged();
        m_saveSoon.start();
    } else {
        // Asked not to keep it, the program keeps nothing: a place left on disk would come back
        // the day the setting is turned on again.
        m_saveSoon.stop();
        QFile::remove(m_placeFile);
        m_written = {};
    }
}

void PlaceKeeper::restore()
{
    if (!m_on)
        return;
    QFile file(m_placeFile);
    if (!file.exists())
        return;
    QString error;
    KeptPlace place;
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        place = keptPlaceFrom(file.readAll(), m_window.siteOrigin(), &error);
    if (!error.isEmpty()) {
        setAside(error);
        return;
    }
    if (place.entries.isEmpty())
        return;
    m_window.restorePlaylist(place.entries, place.article, place.titles, place.positionMs, place.lengthMs);
    const QString address = m_window.audioAddress(place.entries.at(place.article));
    if (place.positionMs > 0)
        m_window.ui()->MediaPlayer1->startNextOpenAt(address, place.positionMs);
    m_restored = {address, place.lengthMs};
    m_written = placeNow();
}

void PlaceKeeper::setAside(const QString& why)
{
    // Kept as it is under another name, before anything is written in its place: it may be the
    // only record of a listener's playlist, and a hand may mend it.
    QString aside = m_placeFile + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(aside) && n < 100; ++n)
        aside = m_placeFile + QStringLiteral(".unreadable-%1").arg(n);
    if (!QFileInfo::exists(aside) && QFile::rename(m_placeFile, aside)) {
        qCWarning(lcShell, "The place kept in %s could not be read (%s): it is moved to %s, and a new one is kept",
                  qPrintable(m_placeFile), qPrintable(why), qPrintable(aside));
        return;
    }
    qCWarning(lcShell, "The place kept in %s could not be read (%s) nor moved aside: it is left as it is, and no "
                       "place is kept in this run",
              qPrintable(m_placeFile), qPrintable(why));
    m_keepsNothing = true;
}

KeptPlace PlaceKeeper::placeNow() const
{
    Ui::TFPlayListB* u = m_window.ui();
    KeptPlace place;
    place.site = m_window.siteOrigin();
    bool titled = false;
    for (int i = 0; i < u->ListBox1->count(); ++i) {
        place.entries << u->ListBox1->item(i)->text();
        place.titles << u->ListBox1->item(i)->data(Qt::AccessibleTextRole).toString();
        titled = titled || !place.titles.constLast().isEmpty();
    }
    if (!titled)
        place.titles.clear();
    if (place.entries.isEmpty())
        return place;
    place.article = std::clamp<int>(PlayIndex, 0, static_cast<int>(place.entries.size()) - 1);

    // A reading heard to its last entry's end starts again from the first, whatever the order of
    // the list since.
    if (ReadingState(m_window).is(Reading::Ended)) {
        place.article = 0;
        return place;
    }
    TMediaPlayer* player = u->MediaPlayer1;
    const QString address = m_window.audioAddress(place.entries.at(place.article));
    place.positionMs = player->placeToStartAt(address);
    if (player->FileName() != address || !player->isOpen()) {
        if (address == m_restored.address)
            place.lengthMs = m_restored.lengthMs;  // not opened yet since it came back
        return place;
    }
    const qint64 position = player->Position();
    const qint64 length = player->TrackLength(1);
    if (position < length) {
        place.positionMs = std::max<qint64>(position, 0);
        place.lengthMs = std::max<qint64>(length, 0);
        return place;
    }
    // That one was heard to its end: the reading goes on from the next entry's start.
    place.positionMs = 0;
    place.article = place.article + 1 < place.entries.size() ? place.article + 1 : 0;
    return place;
}

void PlaceKeeper::saveIfChanged()
{
    if (!m_on || m_ended || m_keepsNothing)
        return;
    const KeptPlace now = placeNow();
    if (now == m_written)
        return;
    write(now);
}

void PlaceKeeper::write(const KeptPlace& place)
{
    // Written whole or not at all: a crash while writing leaves the place written before.
    QDir().mkpath(QFileInfo(m_placeFile).absolutePath());
    QSaveFile file(m_placeFile);
    if (file.open(QIODevice::WriteOnly) && file.write(keptPlaceText(place)) >= 0 && file.commit()) {
        m_written = place;
        m_complained = false;
        return;
    }
    // Said once: a full or read-only disk would otherwise fill the log every few seconds.
    if (!m_complained)
        qCWarning(lcShell, "The place could not be kept in %s: %s", qPrintable(m_placeFile),
                  qPrintable(file.errorString()));
    m_complained = true;
}

void PlaceKeeper::programEnds()
{
    if (m_ended)
        return;
    saveIfChanged();
    m_ended = true;
    m_saveSoon.stop();
}
