#include "shell/ReadingState.h"

#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "shell/TScrollBar.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QListWidget>
#include <QTimer>

namespace {
using Command = ReadingState::Command;
using Does = ReadingState::Does;

constexpr int kStates = int(Reading::OpenFailed) + 1;
constexpr int kCommands = int(Command::TakeOutHeard) + 1;

// The table of ReadingState.h, row by row, in the order of Reading's states.
constexpr Does N = Does::Nothing;
constexpr Does kDoes[kCommands][kStates] = {
    // Empty         Idle           Alone              AlonePaused         Playing            Paused             Waiting Ended          OpenFailed
    {Does::ReadAll, Does::ReadAll, Does::PauseAlone, Does::ResumeAlone, Does::PausaLeggi, Does::PausaLeggi, N, Does::ReadAll, Does::ReadAll},  // PlayPause
    {Does::ReadAll, Does::ReadAll, N,                Does::ResumeAlone, N,                Does::PausaLeggi, N, Does::ReadAll, Does::ReadAll},  // Play
    {N,             N,             Does::PauseAlone, N,                 Does::PausaLeggi, N,                N, N,             N},              // Pause
    {N,             N,             Does::Seek,       Does::Seek,        Does::Seek,       Does::Seek,       N, N,             N},              // Seek
    {N,             N,             N,                N,                 Does::TakeOut,    Does::TakeOut,    N, N,             N},              // TakeOutHeard
};

// The reading runs: "Leggi tutto" started it and the progress timer is on ("Pausa/Leggi" acts).
bool readingRuns(const TFPlayListB& window)
{
    return ReadingStarted && window.Timer1->isActive();
}

// The reading stands at the end of an article that is not its last, and the next tick moves on.
bool movesOnAtTheNextTick(const TFPlayListB& window)
{
    const Ui::TFPlayListB* u = window.ui();
    if (window.transport().endsAfterThis() || u->MediaPlayer1->Position() != u->ScrollBar1->maximum())
        return false;
    return window.nextEntryAhead();
}

Reading workOut(const TFPlayListB& window)
{
    const Ui::TFPlayListB* u = window.ui();
    TMediaPlayer* player = u->MediaPlayer1;
    if (player->isOpenPending())
        return Reading::Waiting;
    const bool runs = readingRuns(window);
    switch (player->engineMode()) {
    case IMediaEngine::Mode::Playing:
        return runs ? Reading::Playing : Reading::Alone;
    case IMediaEngine::Mode::Paused:
        return runs ? Reading::Paused : Reading::AlonePaused;
    case IMediaEngine::Mode::Stopped:
        if (runs)
            return movesOnAtTheNextTick(window) ? Reading::Waiting : Reading::Ended;
        break;
    case IMediaEngine::Mode::NotOpen:
        if (runs)
            return Reading::OpenFailed;
        break;
    }
    return u->ListBox1->count() > 0 ? Reading::Idle : Reading::Empty;
}
}  // namespace

ReadingState::ReadingState(const TFPlayListB& window) : m_window(window), m_now(workOut(window)) {}

ReadingState::Does ReadingState::does(Command command) const
{
    return kDoes[int(command)][int(m_now)];
}

bool ReadingState::can(Command command) const
{
    // What waits runs once the Open is done, and that Open ends in playing.
    const Reading state = m_now == Reading::Waiting ? Reading::Playing : m_now;
    const bool playing = state == Reading::Playing || state == Reading::Alone;
    const bool paused = state == Reading::Paused || state == Reading::AlonePaused;
    switch (command) {
    case Command::Play:
        if (playing)
            return true;
        break;
    case Command::Pause:
        if (paused)
            return true;
        break;
    default:
        break;
    }
    switch (kDoes[int(command)][int(state)]) {
    case Does::Nothing:
        return false;
    case Does::ReadAll:
        return m_window.rowReadAllOpens() >= 0;
    default:
        return true;
    }
}

QString ReadingState::playbackStatus() const
{
    switch (m_now) {
    case Reading::Playing:
    case Reading::Alone:
    case Reading::Waiting:
        return QStringLiteral("Playing");
    case Reading::Paused:
    case Reading::AlonePaused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}
