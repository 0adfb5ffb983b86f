#pragma once
#include <QString>

class TFPlayListB;

// What the reading is doing, in one word.
enum class Reading {
    Empty,        // nothing is listed and nothing sounds
    Idle,         // the reading does not run and nothing sounds: before "Leggi tutto", after it halted
                  // at an article's end, after an entry heard alone, after an Open of "Leggi tutto" failed
    Alone,        // an entry clicked in the playlist sounds while the reading does not run
    AlonePaused,  // that entry, paused
    Playing,      // the reading runs and its article sounds
    Paused,       // the reading runs and its article is paused
    Waiting,      // an Open waits for the network, or the reading is between two articles: it sounds again
                  // without anything more being done
    Ended,        // the reading runs and its last article has been heard to its end
    OpenFailed,   // the reading runs, but the article it came to could not be opened: nothing is open
};

// What the reading is doing now, worked out from the window in one place (the progress timer, the
// player, the playlist, the counters), and what each of the listener's commands does in it. The
// keys, the playlist's menu, MPRIS, the announcements and Ctrl+I ask here, so that they agree with
// each other and with what is heard. The buttons keep their own handlers' rules; a command that
// presses one presses it in the states where it is listed below.
//
//                 Empty, Idle    Alone        AlonePaused  Playing      Paused       Waiting  Ended        OpenFailed
//   PlayPause     "Leggi tutto"  pause it     resume it    "Pausa/L."   "Pausa/L."   -        "Leggi t."   "Leggi tutto"
//   Play          "Leggi tutto"  -            resume it    -            "Pausa/L."   -        "Leggi t."   "Leggi tutto"
//   Pause         -              pause it     -            "Pausa/L."   -            -        -            -
//   Seek          -              seek         seek         seek         seek         -        -            -
//   TakeOutHeard  -              -            -            take out     take out     -        -            -
//
// A command of the reading runs in its turn (see HandlerGate): one that came during a wait runs
// once the Open is done, in the state it then finds. So "Waiting" above is met only between two
// articles, for the moment until the next tick moves on.
class ReadingState {
public:
    enum class Command { PlayPause, Play, Pause, Seek, TakeOutHeard };
    enum class Does {
        Nothing,
        ReadAll,      // presses "Leggi tutto" (which reads only when its own test lets it)
        PausaLeggi,   // presses "Pausa/Leggi"
        PauseAlone,   // pauses the entry heard alone ("Pausa/Leggi" leaves it alone)
        ResumeAlone,  // resumes it
        Seek,         // moves the place in the medium, which stays playing or paused
        TakeOut,      // the article being read leaves the playlist
    };

    // As the window is now.
    explicit ReadingState(const TFPlayListB& window);

    Reading now() const { return m_now; }
    bool is(Reading state) const { return m_now == state; }
    Does does(Command command) const;
    // Whether the command leaves the reading as it names it: Play playing, Pause paused, Seek at
    // another place. Already there counts, as MPRIS asks of CanPlay and CanPause; a command that
    // comes during a wait counts as in the state the wait leads to. "Leggi tutto" counts only
    // when its own test would let it read.
    bool can(Command command) const;
    // MPRIS's PlaybackStatus: "Playing" (a wait included: it leads to playing), "Paused" or
    // "Stopped".
    QString playbackStatus() const;

private:
    const TFPlayListB& m_window;
    Reading m_now;
};
