#pragma once
#include <QElapsedTimer>
#include <QObject>

class QAction;
class QSettings;
struct SentenceStarts;

// Where the reading goes on from when a paused article resumes ("Pausa/Leggi", MPRIS, after the
// timed end's pause). Where it stood, unless the listener asked for more: with the setting
// `resumeSentence` (the checkable item "Riprendi dall'inizio della frase dopo una pausa lunga" of
// the playlist's menu), a pause longer than 30 s goes back to the start of the sentence it
// stopped in, 10 s back at the most, so that the words before the pause are heard again. Until the
// sentences of that place are known, it goes 10 s back.
class SentenceResume : public QObject {
    Q_OBJECT
public:
    static constexpr char kSettingsKey[] = "resumeSentence";
    static constexpr qint64 kLongPauseMs = 30000;
    static constexpr qint64 kMostBackMs = 10000;

    explicit SentenceResume(QObject* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QAction* action() const { return m_action; }
    // Takes the setting from `settings` now (off when missing), and writes it there each time it
    // changes.
    void keepIn(QSettings& settings);

    // The reading has paused now.
    void paused();
    // Where the article paused at `position` goes on from, now that it resumes.
    qint64 resumeFrom(qint64 position, const SentenceStarts& starts);
    // For tests: how long a pause must last to count as long.
    void setLongPauseMs(qint64 ms) { m_longPauseMs = ms; }

private:
    QAction* m_action = nullptr;
    QSettings* m_settings = nullptr;
    bool m_on = false;
    qint64 m_longPauseMs = kLongPauseMs;
    QElapsedTimer m_pausedFor;
};
