#include "reading/EngineState.h"

EngineState::Activity EngineState::activity() const
{
    if (takeBack)
        return Activity::TakingBack;
    switch (phase) {
    case Phase::Closed:
        return Activity::Closed;
    case Phase::AwaitingBytes:
    case Phase::Prerolling:
    case Phase::Measuring:
        return Activity::Opening;
    case Phase::Open:
        break;
    }
    if (ended)
        return Activity::Ended;
    switch (m_mode) {
    case Mode::Playing:
        return waitingForBytes ? Activity::WaitingForBytes : Activity::Playing;
    case Mode::Paused:
        return Activity::Paused;
    case Mode::NotOpen:
    case Mode::Stopped:
        break;
    }
    return Activity::Ready;
}

void EngineState::start(qint64 lengthMs, Mode mode, bool hasPlayed)
{
    phase = Phase::Open;
    length = lengthMs;
    lastPosition = 0;
    ended = false;
    brokenOff = false;
    seeking = false;
    playOnPreroll = false;
    played = hasPlayed;
    m_mode = mode;
}

// Once the pipeline holds the next article (Handed, AtSink, Beyond), every flushing seek would
// move in that one: whatever would seek takes the open medium back alone instead.
EngineState::Step EngineState::respond(Action action, Handover::State next, bool outputStale) const
{
    const bool inPipeline = next == Handover::State::Handed || next == Handover::State::AtSink
        || next == Handover::State::Beyond;
    const Activity now = activity();
    switch (now) {
    case Activity::TakingBack:
        return Step::Retarget;
    case Activity::Closed:
    case Activity::Opening:
        return Step::Nothing;  // the speed is taken when the Open is done
    case Activity::Ready:
    case Activity::Playing:
    case Activity::WaitingForBytes:
    case Activity::Paused:
    case Activity::Ended:
        break;
    }
    const bool atEnd = now == Activity::Ended;
    switch (action) {
    case Action::Play:
    case Action::Resume:
        if (atEnd)
            return Step::Nothing;  // nothing left to play until a seek
        if (outputStale)
            return inPipeline ? Step::TakeBack : Step::NewOutput;
        return Step::PlayOn;
    case Action::Stop:
    case Action::Pause:
        return atEnd ? Step::Nothing : Step::Halt;
    case Action::Seek:
        return inPipeline ? Step::TakeBack : Step::FlushingSeek;
    case Action::Rate:
        if (atEnd)
            return Step::Nothing;  // taken by the seek that starts it again
        return inPipeline ? Step::TakeBack : Step::FlushingSeek;
    case Action::DropNext:
        switch (next) {
        case Handover::State::None:
        case Handover::State::Wanted:
            return Step::Nothing;
        case Handover::State::Handed:
        case Handover::State::AtSink:
            return atEnd ? Step::Nothing : Step::TakeBack;
        case Handover::State::Beyond:
            return Step::HaltNext;
        }
        break;
    }
    return Step::Nothing;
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
