#pragma once
#include "reading/Handover.h"
#include "reading/MediaEngine.h"

#include <QString>

#include <optional>

// What the GStreamer engine is doing with its medium, held in one place, as Handover holds where
// the next article stands. GUI thread only.
//
//   Closed ──Open──▶ Opening ──preroll, length──▶ Ready ──Play──▶ Playing ◀──▶ WaitingForBytes
//                       ▲                            ▲  ◀──Stop──    │ ▲
//                       │                            │               │ └──Pause/resume──▶ Paused
//                       │                            └──── (at its end) ──▶ Ended
//                       └── TakingBack: the open medium opened again alone where it stood
//
// A take-back is an Open with a target (the place, the state to go back to, the next article to
// want again); while it runs, what the transport asks changes that target, and mode() answers it:
// what the listener will hear once the engine has settled.
//
// What each transport call does is looked up in one place, respond(), from the engine's activity
// and where the next article stands; ARCHITECTURE.md's table is that function's table.
class EngineState {
public:
    using Mode = IMediaEngine::Mode;

    // Where an Open is: waiting for the site to say how large the file is, waiting for the
    // pipeline to preroll, waiting for the length; then open.
    enum class Phase { Closed, AwaitingBytes, Prerolling, Measuring, Open };

    enum class Activity { Closed, Opening, TakingBack, Ready, Playing, WaitingForBytes, Paused, Ended };

    // The open medium opened again, alone, where it stood: where to, in which state, and what it
    // goes on into once opened.
    struct TakeBack {
        qint64 at = 0;
        Mode mode = Mode::Stopped;
        Handover::Next next;
    };

    // The transport's calls, and what each comes to.
    enum class Action { Play, Stop, Pause, Resume, Seek, Rate, DropNext };
    enum class Step {
        Nothing,       // nothing to do (or only remembered: a speed, a medium at its end)
        Retarget,      // a take-back is under way: its target changes
        Halt,          // the pipeline halts where it is (the next article stays in it)
        PlayOn,        // plays from where it stands, or waits for bytes still arriving
        NewOutput,     // a new sound output, prerolled by a flushing seek from where it stands
        FlushingSeek,  // a flushing seek (for the speed too); the end is held again
        TakeBack,      // opened again alone at the place (the next one is in the pipeline)
        HaltNext,      // the next article sounds on behind the ended one: halted
    };
    // `outputStale`: the sound output is let go of, or has waited too long since it was made,
    // and is to be made again before it plays.
    Step respond(Action action, Handover::State next, bool outputStale) const;

    Activity activity() const;
    // What the listener will hear once the engine settles.
    Mode mode() const { return takeBack ? takeBack->mode : m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    bool isOpen() const { return phase == Phase::Open; }

    // The one reset: nothing open (a new Open starts from here).
    void close() { *this = EngineState(); }
    // A medium starts: opened (stopped at its start), or the next one adopted (playing).
    void start(qint64 lengthMs, Mode mode, bool played);

    Phase phase = Phase::Closed;
    std::optional<TakeBack> takeBack;
    qint64 length = 0;
    qint64 lastPosition = 0;  // last known position: the answer while halted or seeking
    bool hasVideo = false;
    bool ended = false;
    bool brokenOff = false;        // the article's data stopped coming after a good Open
    bool played = false;           // set PLAYING at least once since it was opened
    bool playOnPreroll = false;    // Play waits for the restarted output's preroll
    bool seeking = false;          // a flushing seek has not completed yet
    bool waitingForBytes = false;  // halted, while playing, until more of the article is in
    bool outputReleased = false;   // the sound output is let go of while nothing plays

private:
    Mode m_mode = Mode::NotOpen;
};

QString activityName(EngineState::Activity activity);
QString stepName(EngineState::Step step);
