#pragma once
#include "shell/ReadingState.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QSettings;
class SentenceResume;
class TFPlayListB;

// The one way to the reading's transport, for the buttons' keys, MPRIS and the listener's other
// controls (seeking by steps, taking an entry out or moving it, ending the reading later, the
// volume). Each command is decided from what the reading is doing now (ReadingState), and does
// what the window's own handler for it does (it presses that button); a command that cannot act
// in the state it finds does nothing, and shows nothing.
//
// Every command of the reading is called from inside a handler (see TFPlayListB::runHandler):
// it has already waited its turn behind an Open, and an error it raises is shown as a click's
// would be. The volume and the choice of when to end are not commands of the reading, like the
// speed: they act at once.
class Transport : public QObject {
    Q_OBJECT
public:
    // How far a step back or forward goes.
    static constexpr qint64 kStepMs = 10000;
    // The loudness: 1 as recorded; up to 1.5, above which nothing more is offered.
    static constexpr double kMaxVolume = 1.5;
    static constexpr double kVolumeStep = 0.1;
    // How long the sound fades out before a timed end pauses the reading.
    static constexpr int kFadeMs = 5000;

    explicit Transport(TFPlayListB& window);

    // What the reading does now, and what each command does in it.
    ReadingState state() const { return ReadingState(m_window); }

    // The transport, as the table of ReadingState says. play: "Leggi tutto" while nothing of the
    // reading sounds, the resume of what is paused, nothing while something plays. pause: the
    // pause of what plays, nothing while paused (it never resumes). playPause: the reading key.
    // A button's part is done by pressing it, as a user would.
    void play();
    void pause();
    void playPause();
    void next();
    void prev();
    // Moves the place in the medium playing or paused, which stays so: to its start at the
    // most, to its end at the most (which ends it: the reading then moves on as at its own end).
    // Nothing when no medium plays or is paused (see ReadingState).
    void seekBy(qint64 deltaMs);
    void seekTo(qint64 ms);
    // One step back or forward, said to the listener.
    void stepBack();
    void stepForward();
    // By sentences, said to the listener: back to the start of the sentence heard (within its
    // first second, of the one before); on to the start of the next (from the last one, to the
    // end: the reading moves on as at the article's end). Until the sentences of the place heard
    // have been found, a step of 10 s, within the article.
    void sentenceBack();
    void sentenceForward();
    // Where a resume goes on from, after a pause: see SentenceResume. "Pausa/Leggi" calls
    // beforeResume as it resumes a paused article, which may move it back first.
    SentenceResume& sentenceResume() const { return *m_sentenceResume; }
    void beforeResume();

    // The playlist. takeOutHeard: the article being read leaves the playlist, and the reading
    // goes on at once with the entry that takes its place (or ends, as after the last). takeOut
    // and move act on the entry at `row` (the one being read, too: taking it out is
    // takeOutHeard); move goes `delta` places (-1 up, 1 down) when there is room. The counters
    // follow the article being read; after the end they stay after the last entry, whatever the
    // order, so that nothing more is read by itself.
    void takeOutHeard();
    void takeOut(int row);
    void takeOut(const QString& entry);  // by its text, wherever it stands now
    void move(int row, int delta);

    // Ending later: at the end of the article being read (the reading halts there, as after the
    // last one), or after `minutes` (the sound fades out over the last seconds and what is heard
    // pauses). One at a time: each replaces the other; endNone, and "StopCancTutto", end both.
    // The end after the article is the reading's, not one article's: after "Suc", "Prec" or the
    // article taken out, it holds for the one read then.
    bool endsAfterThis() const { return m_endAfterThis; }
    int endsInMinutes() const { return m_endMinutes; }
    void setEndAfterThis(bool on);
    void endIn(int minutes);
    void endNone();
    // Called by the tick at an article's end: whether the reading halts here rather than moving on.
    bool haltsAtThisEnd();
    // How long until a timed end pauses the reading, its fade included; -1 when none is set.
    qint64 timedEndLeftMs() const;
    // For tests: how long a minute of endIn lasts (the fade takes the whole time when it is
    // shorter than the fade).
    void setMinuteMs(int ms) { m_minuteMs = ms; }
    int minuteMs() const { return m_minuteMs; }

    // The volume, 0 to kMaxVolume (1: as recorded). Kept in `settings` once keepVolumeIn has
    // been called; the chimes keep their own.
    double volume() const { return m_volume; }
    void setVolume(double volume);
    void volumeUp() { setVolume(m_volume + kVolumeStep); }
    void volumeDown() { setVolume(m_volume - kVolumeStep); }
    void keepVolumeIn(QSettings& settings);

Q_SIGNALS:
    // A command of the reading changed what it does (a pause or a resume, a start).
    void acted();
    void volumeChanged(double volume);
    void endChanged();
    void sought(qint64 fromMs, qint64 toMs);  // the place in the medium was moved

private:
    void carryOut(ReadingState::Does what);
    bool seeks() const;  // a seek acts now
    void applyVolume();
    // Ends a timed end under way, and its fade: the sound is back at the listener's volume.
    void cancelTimedEnd();
    void onEndTimer();
    void fadeStep();
    qint64 articleLength() const;
    int heardRow() const;  // the playlist row of the article being read, -1 when none

    TFPlayListB& m_window;
    SentenceResume* m_sentenceResume = nullptr;
    bool m_endAfterThis = false;
    int m_endMinutes = 0;
    int m_minuteMs = 60000;
    QTimer m_endTimer;
    QDeadlineTimer m_endAt;  // when a timed end pauses the reading
    QTimer m_fade;
    int m_fadeMs = kFadeMs;
    int m_fadeLeftMs = 0;
    double m_fadeFactor = 1.0;
    double m_volume = 1.0;
    QSettings* m_settings = nullptr;
};

// The settings key the volume is remembered under, for the next start.
inline constexpr char kVolumeSettingsKey[] = "volume";
// "volume 80 %".
QString volumeCaption(double volume);
