// "Pausa/Leggi", seeking with the scroll bar, "StopCancTutto", playing one entry from the list,
// and the hidden local-file command.
#include "reading/TMediaPlayer.h"
#include "reading/TOpenDialog.h"
#include "shell/ReadingState.h"
#include "shell/SentenceResume.h"
#include "shell/SharedState.h"
#include "common/SoundLayer.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>

void TFPlayListB::PausaLeggiClick(QObject*)
{
    Ui::TFPlayListB* u = ui();
    if (ReadingStarted && Timer1->isActive()) {
        if (u->MediaPlayer1->engineMode() == IMediaEngine::Mode::Paused)
            transport().beforeResume();
        u->MediaPlayer1->Pause();
        if (!u->Image3->isHidden()) {
            u->Image3->hide();
            u->Image1->show();
        } else {
            u->Image3->show();
            u->Image1->hide();
        }
        if (u->MediaPlayer1->engineMode() == IMediaEngine::Mode::Paused)
            transport().sentenceResume().paused();
        announcePauseOrResume();
    }
    // Let the window system deliver what is waiting (the repaint of the swapped pictures, the
    // next input) now. A click that arrives here for another handler, a second press of this
    // button among them, runs once this one is over, so it sees the state this one left.
    processPendingMessages();
}

void TFPlayListB::ScrollBar1Scroll(QObject* Sender)
{
    ScrollBar1Scroll(Sender, barStepNow());
}

BarStepAsItCame TFPlayListB::barStepNow() const
{
    return {ui()->ScrollBar1->value(), m_openedMedia};
}

void TFPlayListB::ScrollBar1Scroll(QObject*, const BarStepAsItCame& step)
{
    // A step that waited while another medium was opened was meant for the one before: its value
    // is a place in that one.
    if (step.medium != m_openedMedia)
        return;
    // The bar's value is still the one it had before this scroll step; the bar's release seeks
    // to the final place.
    ui()->MediaPlayer1->setPosition(step.value);
    ui()->MediaPlayer1->Play();
    // The bar's seek plays, from a pause too: the reading's book says so, or every "Pausa/Leggi"
    // after it would show the opposite of what is heard. (An entry heard alone is no reading: its
    // book stays as it is.)
    if (ReadingState(*this).is(Reading::Playing))
        showReadingBook(true);
}

void TFPlayListB::announcePauseOrResume()
{
    // Said each time it happens: a step on the bar plays a paused article without a word, and the
    // pause after it would otherwise be taken for a repeat of the "In pausa" said before.
    const ReadingState now(*this);
    if (now.is(Reading::Paused) || now.is(Reading::AlonePaused))
        announce(QStringLiteral("In pausa"), Repeat::Always);
    else if (now.is(Reading::Playing) || now.is(Reading::Alone))
        announce(QStringLiteral("Lettura ripresa"), Repeat::Always);
}

void TFPlayListB::btMCIStopClick(QObject*)
{
    Ui::TFPlayListB* u = ui();
    Timer1->stop();
    u->MediaPlayer1->Close();
    u->ListBox1->clear();
    u->NStrLink->setText(QStringLiteral("0"));
    u->TotLink->setText(QString());
    PlayIndex = 0;
    u->Image3->hide();
    u->Image1->show();
    ArticleName.clear();
    soundPlayer().playSoundAsync(kLogOffSound);
    transport().endNone();  // a reading ended later, or at the end of an article, is over now
    announce(QStringLiteral("PlayList svuotata"), Repeat::Always);
}

void TFPlayListB::ListBox1Click(QObject* Sender)
{
    ListBox1Click(Sender, PlaylistAsItCame::of(*ui()->ListBox1));
}

void TFPlayListB::ListBox1Click(QObject*, const PlaylistAsItCame& clicked)
{
    ListScanIndex = 0;
    playSelectedFrom(std::make_shared<const PlaylistAsItCame>(clicked));
}

void TFPlayListB::playSelectedFrom(const std::shared_ptr<const PlaylistAsItCame>& list)
{
    for (; ListScanIndex < list->entries.size(); ++ListScanIndex) {
        if (!list->selected.at(ListScanIndex))
            continue;
        CurrentFileName = list->entries.at(ListScanIndex);
        ui()->MediaPlayer1->setFileName(audioAddress(CurrentFileName));
        // The scan goes on past this entry once it plays.
        openMedium([this, list] {
            ui()->MediaPlayer1->Play();
            ++ListScanIndex;
            playSelectedFrom(list);
        });
        return;
    }
}

void TFPlayListB::BitBtn1Click(QObject*)
{
    Ui::TFPlayListB* u = ui();
    bool chosen = false;
    gate().aside([&] { chosen = OpenDialog1->Execute(); });
    if (!chosen)
        return;
    OpenDialog1->InitialDir = QCoreApplication::applicationDirPath();
    Timer1->stop();
    u->MediaPlayer1->setFileName(OpenDialog1->FileName);
    // A file the user just chose is meant to be heard, with the progress running: it starts like
    // an article of the playlist.
    startMediumWithProgress();
}
