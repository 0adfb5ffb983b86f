// Moving by sentences: where each sentence of the article heard begins was found in its sound
// (SentenceFinder); the move itself is a seek, as 10 s back and forward are, and acts in the same
// states: playing or paused, which the article stays. And the resume after a long pause, which
// may go back to the start of the sentence it stopped in.
#include "reading/SentenceFinder.h"
#include "reading/TMediaPlayer.h"
#include "shell/SentenceResume.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

namespace {
SentenceStarts startsOfHeard(const TMediaPlayer& player)
{
    return player.sentences().startsOf(player.FileName());
}
}  // namespace

void Transport::sentenceBack()
{
    if (!seeks())
        return;
    TMediaPlayer* player = m_window.ui()->MediaPlayer1;
    const qint64 at = std::max<qint64>(0, player->Position());
    const SentenceStarts starts = startsOfHeard(*player);
    if (!starts.knowsSentenceAt(at)) {
        stepBack();
        return;
    }
    seekTo(starts.backFrom(at));
    m_window.announce(QStringLiteral("frase precedente"), TFPlayListB::Repeat::Always);
}

void Transport::sentenceForward()
{
    if (!seeks())
        return;
    TMediaPlayer* player = m_window.ui()->MediaPlayer1;
    const qint64 at = std::max<qint64>(0, player->Position());
    const SentenceStarts starts = startsOfHeard(*player);
    if (!starts.knowsNextAfter(at)) {
        stepForward();
        return;
    }
    seekTo(starts.nextAfter(at, articleLength()));
    m_window.announce(QStringLiteral("frase successiva"), TFPlayListB::Repeat::Always);
}

void Transport::beforeResume()
{
    const ReadingState now = state();
    if (!now.is(Reading::Paused) && !now.is(Reading::AlonePaused))
        return;
    TMediaPlayer* player = m_window.ui()->MediaPlayer1;
    const qint64 at = std::max<qint64>(0, player->Position());
    const qint64 from = m_sentenceResume->resumeFrom(at, startsOfHeard(*player));
    if (from != at)
        seekTo(from);
}
