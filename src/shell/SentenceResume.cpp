/*
 * Works out how far back a paused article resumes, and keeps one on/off choice in step between a
 * checkable action, a flag and the settings. paused() starts a clock that the next resumeFrom()
 * reads and uses up.
 */
#include "shell/SentenceResume.h"

#include "reading/SentenceStarts.h"
#include "shell/SettingsKeys.h"

#include <QAction>
#include <QSettings>

#include <algorithm>

SentenceResume::SentenceResume(QObject* parent) : QObject(parent)
{
    m_action = new QAction(QStringLiteral("Riprendi dall'inizio della frase dopo una pausa lunga"), this);
    m_action->setObjectName(QStringLiteral("resumeSentenceItem"));
    m_action->setCheckable(true);
    m_action->setToolTip(QStringLiteral(
        "Dopo una pausa di più di 30 secondi la lettura riprende dall'inizio della frase interrotta"
        " (al massimo 10 secondi prima)"));
    connect(m_action, &QAction::toggled, this, &SentenceResume::setOn);
}

void SentenceResume::setOn(bool on)
{
    // The nested call stores the new value, so this one then finds m_on equal and stops: one
    // change, one write.
    if (m_action->isChecked() != on)
        m_action->setChecked(on);  // comes back here through toggled
    if (m_on == on)
        return;
    m_on = on;
    if (m_settings) {
        m_settings->setValue(QLatin1String(kSettingsKey), on);
        m_settings->sync();
    }
}

void SentenceResume::keepIn(QSettings& settings)
{
    m_settings = nullptr;  // what is read is not written back
    setOn(readSetting(settings, kSettingsKey).toBool());
    // Only the address is kept: `settings` must outlive later changes.
    m_settings = &settings;
}

void SentenceResume::paused()
{
    m_pausedFor.start();
}

qint64 SentenceResume::resumeFrom(qint64 position, const SentenceStarts& starts)
{
    const bool longPause = m_pausedFor.isValid() && m_pausedFor.elapsed() > m_longPauseMs;
    // One pause counts for one resume.
    m_pausedFor.invalidate();
    if (!m_on || !longPause || position <= 0)
        return position;
    // Paused at 42000, the limit is 32000: a sentence from 38000 restarts there, one from 25000
    // restarts at 32000.
    const qint64 mostBack = std::max<qint64>(0, position - kMostBackMs);
    const qint64 start = starts.knowsSentenceAt(position) ? starts.sentenceAt(position) : mostBack;
    return std::clamp(start, mostBack, position);
}
