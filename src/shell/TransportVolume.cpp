// The volume of the reading: the player's loudness, in steps of 10 %, from silence to 150 %
// (above 100 % a limiter keeps the loudest parts from clipping), remembered for the next start.
// The chimes of a pick and of "StopCancTutto" keep their own level.
#include "common/Log.h"
#include "reading/TMediaPlayer.h"
#include "shell/SettingsKeys.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QSettings>
#include <algorithm>
#include <cmath>

QString volumeCaption(double volume)
{
    return QStringLiteral("volume %1 %").arg(std::lround(volume * 100));
}

void Transport::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    // Steps of 10 % land on whole tenths, whatever the sums of tenths come to in floating point.
    const double asked = std::round(volume * 100) / 100;
    const double level = std::clamp(asked, 0.0, kMaxVolume);
    if (level == m_volume) {
        // A press at an end goes no further: the listener hears where it stands, each time, also
        // right after the press that got there said the same.
        const bool pastAnEnd = asked != level;
        m_window.announce(volumeCaption(level), pastAnEnd ? TFPlayListB::Repeat::Always : TFPlayListB::Repeat::Once);
        return;
    }
    m_volume = level;
    applyVolume();
    m_window.announce(volumeCaption(level));
    if (m_settings) {
        m_settings->setValue(QLatin1String(kVolumeSettingsKey), level);
        m_settings->sync();
    }
    Q_EMIT volumeChanged(level);
}

void Transport::applyVolume()
{
    m_window.ui()->MediaPlayer1->setVolume(m_volume * m_fadeFactor);
}

void Transport::keepVolumeIn(QSettings& settings)
{
    const double remembered = readSetting(settings, kVolumeSettingsKey).toDouble();
    if (remembered != m_volume) {
        m_volume = remembered;
        applyVolume();
        Q_EMIT volumeChanged(m_volume);
    }
    // A silent start would otherwise look like a broken sound output.
    if (m_volume == 0)
        qCWarning(lcShell).noquote() << QStringLiteral(
                                            "The volume is 0 (%1=%2 in %3): nothing is heard until "
                                            "it is turned up (Ctrl+Up)")
                                            .arg(QLatin1String(kVolumeSettingsKey),
                                                 settingText(settings.value(QLatin1String(kVolumeSettingsKey))),
                                                 settings.fileName());
    m_settings = &settings;
}
