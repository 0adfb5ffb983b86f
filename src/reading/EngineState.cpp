#include "reading/EngineState.h"

#include <utility>

EngineState::Phase EngineState::phase() const
{
    switch (m_activity) {
    case Activity::Closed:
        return Phase::Closed;
    case Activity::Opening:
    case Activity::TakingBack:
        return m_openPhase;
    case Activity::Ready:
    case Activity::Playing:
    case Activity::WaitingForBytes:
    case Activity::Paused:
    case Activity::Ended:
        break;
    }
    return Phase::Open;
}

EngineState::Mode EngineState::mode() const
{
    switch (m_activity) {
    case Activity::Closed:
    case Activity::Opening:
        return Mode::NotOpen;
    case Activity::TakingBack:
        return m_target.mode;
    case Activity::Playing:
    case Activity::WaitingForBytes:
        return Mode::Playing;
    case Activity::Paused:
        return Mode::Paused;
    case Activity::Ready:
    case Activity::Ended:
        break;
    }
    return Mode::Stopped;
}

bool EngineState::isHalted() const
{
    return m_activity == Activity::Ready || m_activity == Activity::Paused || m_activity == Activity::Ended;
}

void EngineState::beginOpen()
{
    close();
    m_activity = Activity::Opening;
    m_openPhase = Phase::AwaitingBytes;
}

void EngineState::beginTakeBack(TakeBack target, qint64 lengthMs)
{
    m_activity = Activity::TakingBack;
    m_target = std::move(target);
    m_length = lengthMs;
}

void EngineState::startPrerolling()
{
    m_openPhase = Phase::Prerolling;
}

void EngineState::startMeasuring(bool hasVideo)
{
    m_openPhase = Phase::Measuring;
    m_hasVideo = hasVideo;
}

void EngineState::start(qint64 lengthMs, Activity activity)
{
    m_activity = activity;
    m_length = lengthMs;
    m_lastPosition = 0;
    m_pending = Pending::None;
    m_brokenOff = false;
}

std::optional<EngineState::TakeBack> EngineState::opened(qint64 lengthMs)
{
    std::optional<TakeBack> back;
    if (m_activity == Activity::TakingBack)
        back = std::exchange(m_target, {});
    start(lengthMs, Activity::Ready);
    m_played = false;
    return back;
}

void EngineState::openNext(qint64 lengthMs)
{
    start(lengthMs, Activity::Playing);
    m_played = true;
}

void EngineState::retarget(TakeBack target)
{
    if (m_activity == Activity::TakingBack)
        m_target = std::move(target);
}

void EngineState::play()
{
    if (m_activity != Activity::WaitingForBytes)
        m_activity = Activity::Playing;
}

void EngineState::startedPlaying()
{
    m_activity = Activity::Playing;
    m_played = true;
}

void EngineState::startWaiting()
{
    m_activity = Activity::WaitingForBytes;
}

void EngineState::stopWaiting()
{
    if (m_activity == Activity::WaitingForBytes)
        m_activity = Activity::Playing;
}

void EngineState::halt(Mode mode, qint64 at)
{
    m_activity = mode == Mode::Paused ? Activity::Paused : Activity::Ready;
    m_lastPosition = at;
    if (m_pending == Pending::PlayOnPreroll)
        m_pending = Pending::Seek;
}

void EngineState::beginSeek(qint64 at)
{
    if (m_activity == Activity::Ended)
        m_activity = Activity::Ready;
    if (m_pending == Pending::None)
        m_pending = Pending::Seek;
    m_lastPosition = at;
}

void EngineState::awaitPreroll()
{
    m_pending = Pending::PlayOnPreroll;
}

EngineState::Pending EngineState::seekDone()
{
    return std::exchange(m_pending, Pending::None);
}

void EngineState::markEnded()
{
    m_activity = Activity::Ended;
    if (m_pending == Pending::PlayOnPreroll)
        m_pending = Pending::Seek;
}

bool EngineState::breakOff()
{
    return !std::exchange(m_brokenOff, true);
}

// A take-back under way: the call changes where it goes. Play and Stop set the state it goes back
// to; Pause only turns one that was to play into one that stays paused, and resume one that was
// to stay paused into one that plays; a seek sets the place; a speed, or the next one dropped,
// leaves it alone (what would follow is played at the speed of its own first segment).
EngineState::Response EngineState::retargeted(Action action, qint64 to) const
{
    Response r{Step::Retarget, m_target, true};
    switch (action) {
    case Action::Play:
        r.target.mode = Mode::Playing;
        break;
    case Action::Resume:
        if (r.target.mode == Mode::Paused)
            r.target.mode = Mode::Playing;
        break;
    case Action::Pause:
        if (r.target.mode == Mode::Playing)
            r.target.mode = Mode::Paused;
        break;
    case Action::Stop:
        r.target.mode = Mode::Stopped;
        break;
    case Action::Seek:
        r.target.at = to;
        break;
    case Action::Rate:
    case Action::DropNext:
        r.target.next = {};
        r.keepsNext = false;
        break;
    }
    return r;
}

// Once the pipeline holds the next article (Handed, AtSink, Beyond), every flushing seek would
// move in that one: whatever would seek takes the open medium back alone instead. A take-back
// wants the next one again only when it comes from a seek or a Play before the end; after a
// speed, a dropped next, or at the end, it goes on alone.
EngineState::Response EngineState::respond(Action action, qint64 to, Handover::State next,
                                           const Handover::Next& wanted, bool outputStale) const
{
    switch (m_activity) {
    case Activity::TakingBack:
        return retargeted(action, to);
    case Activity::Closed:
    case Activity::Opening:
        return {};  // the speed is taken when the Open is done
    case Activity::Ready:
    case Activity::Playing:
    case Activity::WaitingForBytes:
    case Activity::Paused:
    case Activity::Ended:
        break;
    }
    const bool inPipeline = Handover::inPipeline(next);
    const bool atEnd = m_activity == Activity::Ended;
    const Mode now = mode();
    const auto step = [to](Step s, Mode mode, bool keepsNext = true) { return Response{s, {to, mode, {}}, keepsNext}; };
    const auto takeBack = [&](Mode mode, bool withNext) {
        return Response{Step::TakeBack, {to, mode, withNext ? wanted : Handover::Next{}}, withNext};
    };
    switch (action) {
    case Action::Play:
    case Action::Resume:
        if (atEnd)
            return {};  // nothing left to play until a seek
        if (outputStale)
            return inPipeline ? takeBack(Mode::Playing, true) : step(Step::NewOutput, Mode::Playing);
        return step(Step::PlayOn, Mode::Playing);
    case Action::Stop:
    case Action::Pause:
        if (atEnd)
            return {};
        return step(Step::Halt, action == Action::Pause ? Mode::Paused : Mode::Stopped);
    case Action::Seek:
        return inPipeline ? takeBack(now, !atEnd) : step(Step::FlushingSeek, now);
    case Action::Rate:
        if (atEnd)
            return {};  // taken by the seek that starts it again
        return inPipeline ? takeBack(now, false) : step(Step::FlushingSeek, now, false);
    case Action::DropNext:
        switch (next) {
        case Handover::State::None:
        case Handover::State::Wanted:
            return step(Step::Nothing, now, false);
        case Handover::State::Handed:
        case Handover::State::AtSink:
            return atEnd ? step(Step::Nothing, now, false) : takeBack(now, false);
        case Handover::State::Beyond:
            // Halted at the boundary already when it was no longer wanted by then.
            return step(wanted.bytes ? Step::HaltNext : Step::Nothing, now, false);
        }
        break;
    }
    return {};
}

QString activityName(EngineState::Activity activity)
{
    switch (activity) {
    case EngineState::Activity::Closed: return QStringLiteral("closed");
    case EngineState::Activity::Opening: return QStringLiteral("opening");
    case EngineState::Activity::TakingBack: return QStringLiteral("taking back");
    case EngineState::Activity::Ready: return QStringLiteral("ready");
    case EngineState::Activity::Playing: return QStringLiteral("playing");
    case EngineState::Activity::WaitingForBytes: return QStringLiteral("waiting for bytes");
    case EngineState::Activity::Paused: return QStringLiteral("paused");
    case EngineState::Activity::Ended: return QStringLiteral("ended");
    }
    return QString();
}

QString stepName(EngineState::Step step)
{
    switch (step) {
    case EngineState::Step::Nothing: return QStringLiteral("nothing");
    case EngineState::Step::Retarget: return QStringLiteral("retarget");
    case EngineState::Step::Halt: return QStringLiteral("halt");
    case EngineState::Step::PlayOn: return QStringLiteral("play");
    case EngineState::Step::NewOutput: return QStringLiteral("new output");
    case EngineState::Step::FlushingSeek: return QStringLiteral("flushing seek");
    case EngineState::Step::TakeBack: return QStringLiteral("take back");
    case EngineState::Step::HaltNext: return QStringLiteral("halt the next");
    }
    return QString();
}
