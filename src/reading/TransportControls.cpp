// "Pausa/Leggi", seeking with the scroll bar, "StopCancTutto", playing one entry from the list,
// and the hidden local-file command.
#include "reading/TMediaPlayer.h"
#include "reading/TOpenDialog.h"
#include "shell/SharedState.h"
#include "common/SoundLayer.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QCoreApplication>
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
    // Let whatever is waiting run now (a repaint of the swapped pictures, a queued click), so a
    // quick second press sees the state the first one left, also when nothing was toggled.
    QCoreApplication::processEvents();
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
    Ui::TFPlayListB* u = ui();
    for (ListScanIndex = 0; ListScanIndex < u->ListBox1->count(); ++ListScanIndex) {
        QListWidgetItem* item = u->ListBox1->item(ListScanIndex);
        if (!item->isSelected())
            continue;
        CurrentFileName = item->text();
        u->MediaPlayer1->setFileName(audioAddress(CurrentFileName));
        u->MediaPlayer1->Open();
        u->MediaPlayer1->Play();
    }
}

void TFPlayListB::BitBtn1Click(QObject*)
{
    Ui::TFPlayListB* u = ui();
    if (!OpenDialog1->Execute())
        return;
    OpenDialog1->InitialDir = QCoreApplication::applicationDirPath();
    Timer1->stop();
    u->MediaPlayer1->setFileName(OpenDialog1->FileName);
    // A file the user just chose is meant to be heard, with the progress running: it starts like
    // an article of the playlist.
    startMediumWithProgress();
}
