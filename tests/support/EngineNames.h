#pragma once
#include "reading/Handover.h"
#include "reading/MediaEngine.h"

#include <QString>

// The names tests give, in their tables and failure messages, to where the next article stands
// and to what the engine says it is doing.
inline QString handoverStateName(Handover::State state)
{
    switch (state) {
    case Handover::State::None: return QStringLiteral("None");
    case Handover::State::Wanted: return QStringLiteral("Wanted");
    case Handover::State::Handed: return QStringLiteral("Handed");
    case Handover::State::AtSink: return QStringLiteral("AtSink");
    case Handover::State::Beyond: return QStringLiteral("Beyond");
    }
    return QString();
}

inline QString engineModeName(IMediaEngine::Mode mode)
{
    switch (mode) {
    case IMediaEngine::Mode::NotOpen: return QStringLiteral("not open");
    case IMediaEngine::Mode::Stopped: return QStringLiteral("stopped");
    case IMediaEngine::Mode::Playing: return QStringLiteral("playing");
    case IMediaEngine::Mode::Paused: return QStringLiteral("paused");
    }
    return QString();
}
