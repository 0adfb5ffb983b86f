// "Pausa/Leggi", seeking with the scroll bar, "StopCancTutto", playing one entry from the list,
// and the hidden local-file command.
#include "reading/TMediaPlayer.h"
#include "reading/TOpenDialog.h"
#include "shell/SharedState.h"
#include "common/SoundLayer.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>

void TFPlayListB::PausaLeggiClick(QObject*)
{
    Ui::TFPlayListB* u = ui();
    if (ReadingStarted && Timer1->isActive()) {
        u->MediaPlayer1->Pause();
        if (!u->Image3->isHidden()) {
            u->Image3->hide();
            u->Image1->show();
        } else {
            u->Image3->show();
            u->Image1->hide();
        }
    }
    // Let the window system deliver what is waiting (the repaint of the swapped pictures, the
    // next input) now. A click that arrives here for another handler, a second press of this
    // button among them, runs once this one is over, so it sees the state this one left.
    processPendingMessages();
}

void TFPlayListB::ScrollBar1Scroll(QObject*)
{
    // The bar's value is still the one it had before this scroll step; the bar's release seeks
    // to the final place.
    ui()->MediaPlayer1->setPosition(ui()->ScrollBar1->value());
    ui()->MediaPlayer1->Play();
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
}

void TFPlayListB::ListBox1Click(QObject*)
{
    ListScanIndex = 0;
    playSelectedFrom();
}

void TFPlayListB::playSelectedFrom()
{
    Ui::TFPlayListB* u = ui();
    for (; ListScanIndex < u->ListBox1->count(); ++ListScanIndex) {
        QListWidgetItem* item = u->ListBox1->item(ListScanIndex);
        if (!item->isSelected())
            continue;
        CurrentFileName = item->text();
        u->MediaPlayer1->setFileName(audioAddress(CurrentFileName));
        // The scan goes on past this entry once it plays.
        u->MediaPlayer1->Open([this] {
            ui()->MediaPlayer1->Play();
            ++ListScanIndex;
            playSelectedFrom();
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
