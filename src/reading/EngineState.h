#pragma once
#include "reading/Handover.h"
#include "reading/MediaEngine.h"

#include <QString>

#include <optional>

// What the GStreamer engine is doing with its medium, held in one place, as Handover holds where
// the next article stands. GUI thread only. The engine changes it only through the transitions
// below, and asks respond() what each transport call comes to:
//
//   Closed ──beginOpen──▶ Opening ──beginTakeBack──▶ TakingBack
//   Opening, TakingBack ──opened──▶ Ready
//   Ready, Paused ──play──▶ Playing ◀──startWaiting, stopWaiting──▶ WaitingForBytes
//   Ready, Playing, WaitingForBytes, Paused ──halt──▶ Paused or Ready
//   any open one ──markEnded──▶ Ended ──beginSeek──▶ Ready
//   Ended ──openNext──▶ Playing
//
// close() goes back to Closed from everywhere. A take-back is an Open with a target (the place,
// the state to go back to, the next article to want again); while it runs, what the transport
// asks changes that target, and mode() answers it: what the listener will hear once the engine
// has settled.
//
// A flushing seek under way is a pending step of its own: until the pipeline has prerolled at the
// new place the position is where it was sent, and a Play made with a new output waits for that
// preroll to start.
class EngineState {
public:
    using Mode = IMediaEngine::Mode;

    enum class Activity { Closed, Opening, TakingBack, Ready, Playing, WaitingForBytes, Paused, Ended };
    // Where an Open (or a take-back) is: waiting for the site to say how large the file is,
    // waiting for the pipeline to preroll, waiting for the length; then open.
    enum class Phase { Closed, AwaitingBytes, Prerolling, Measuring, Open };
    // A flushing seek that has not prerolled yet, and whether Play waits for it.
    enum class Pending { None, Seek, PlayOnPreroll };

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
    struct Response {
        Step step = Step::Nothing;
        // Where the step leaves the medium: the place and the state it goes to; for a take-back
        // (begun or under way) its whole target, with the next article it wants again.
        TakeBack target;
        // False: the next article is no longer wanted (a speed, or the next dropped).
        bool keepsNext = true;
    };
    // What `action` comes to now. `to`: where the call puts the medium (a seek's place; for the
    // others where it stands). `next` and `wanted`: where the next article stands and which one
    // is wanted (empty when none). `outputStale`: the sound output is let go of, or has waited
    // too long since it was made, and is to be made again before it plays (an output that is no
    // sound stream never is).
    Response respond(Action action, qint64 to, Handover::State next, const Handover::Next& wanted,
                     bool outputStale) const;

    Activity activity() const { return m_activity; }
    Phase phase() const;
    // What the listener will hear once the engine settles.
    Mode mode() const;
    bool isOpen() const { return phase() == Phase::Open; }
    // Playing, or halted only until more of its bytes are in: it plays on by itself.
    bool isPlaying() const { return m_activity == Activity::Playing || m_activity == Activity::WaitingForBytes; }
    // Open, and nothing plays: ready, paused or at its end.
    bool isHalted() const;
    bool isTakingBack() const { return m_activity == Activity::TakingBack; }
    Pending pending() const { return m_pending; }
    bool isSeeking() const { return m_pending != Pending::None; }
    qint64 length() const { return m_length; }
    // The last position known: the answer while halted or seeking.
    qint64 lastPosition() const { return m_lastPosition; }
    // Where a take-back under way goes, and in which state.
    const TakeBack& target() const { return m_target; }
    bool hasVideo() const { return m_hasVideo; }
    // Set playing at least once since it was opened.
    bool hasPlayed() const { return m_played; }
    // The sound output is let go of while nothing plays.
    bool isOutputReleased() const { return m_outputReleased; }

    // --- transitions ---
    // The one reset: nothing open (a new Open starts from here).
    void close() { *this = EngineState(); }
    // Closed → Opening, waiting for the article's size.
    void beginOpen();
    // The Open just begun opens the medium that was open again, alone: → TakingBack, towards
    // `target`; the length stays known meanwhile.
    void beginTakeBack(TakeBack target, qint64 lengthMs);
    void startPrerolling();
    void startMeasuring(bool hasVideo);
    // Opening or TakingBack → Ready, stopped at its start. The take-back's target, when it was one.
    std::optional<TakeBack> opened(qint64 lengthMs);
    // Ended → Playing: the next article, already heard behind the one that ended, is the open one.
    void openNext(qint64 lengthMs);
    // A take-back under way goes to `target` instead.
    void retarget(TakeBack target);
    // → Playing (one waiting for bytes keeps waiting until it is told).
    void play();
    // The pipeline plays now: → Playing.
    void startedPlaying();
    // Counts as played: its output was made a moment ago, and is not made again for its Play.
    void markPlayed() { m_played = true; }
    // Playing ↔ WaitingForBytes.
    void startWaiting();
    void stopWaiting();
    // → Paused or Ready (Stopped) at `at`: a Play that waited for a preroll does not start.
    void halt(Mode mode, qint64 at);
    // A flushing seek to `at` is under way: a medium at its end is no longer there.
    void beginSeek(qint64 at);
    // Play waits for the preroll of the seek under way.
    void awaitPreroll();
    // The pipeline has prerolled: nothing pending any more; what was.
    Pending seekDone();
    // → Ended, stopped; a Play that waited for a preroll does not start.
    void markEnded();
    void notePosition(qint64 ms) { m_lastPosition = ms; }
    void setOutputReleased(bool released) { m_outputReleased = released; }
    // The article's data stopped coming after a good Open: true the first time.
    bool breakOff();

private:
    Response retargeted(Action action, qint64 to) const;
    void start(qint64 lengthMs, Activity activity);

    Activity m_activity = Activity::Closed;
    Phase m_openPhase = Phase::AwaitingBytes;  // while Opening or TakingBack
    TakeBack m_target;                         // while TakingBack
    Pending m_pending = Pending::None;
    qint64 m_length = 0;
    qint64 m_lastPosition = 0;
    bool m_hasVideo = false;
    bool m_brokenOff = false;
    bool m_played = false;
    bool m_outputReleased = false;
};

QString activityName(EngineState::Activity activity);
QString stepName(EngineState::Step step);
