// "Leggi tutto", the progress tick, "Prec" and "Suc".
//
// The article number and the total are kept only in the captions of NStrLink and TotLink; every
// comparison reads them back as integers. The conditions are evaluated left to right and stop at
// the first false one, so a caption is only converted where the check is actually reached.
#include "common/ReadingText.h"
#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "common/TelloraError.h"
#include "ui_TFPlayListB.h"

#include <QTimer>

#include <utility>

namespace {
int playlistCount(const Ui::TFPlayListB* ui)
{
    return ui->ListBox1->count();
}

QString playlistEntry(const Ui::TFPlayListB* ui, int index)
{
    const QListWidgetItem* item = ui->ListBox1->item(index);
    if (!item)
        throw TelloraError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return item->text();
}

int captionN(const Ui::TFPlayListB* ui)
{
    return captionToInt(ui->NStrLink->text());
}

// Moves the cursor one entry on and reads that entry, unless the article shown is the last one.
void readNextEntry(TFPlayListB& window)
{
    Ui::TFPlayListB* u = window.ui();
    if (window.nextEntryTest(u->TotLink->text())) {
        ++PlayIndex;
        u->NStrLink->setText(QString::number(PlayIndex));
        window.btMCILeggiClick(u->btMCILeggi);
    }
}
}  // namespace

void TFPlayListB::btMCILeggiClick(QObject*)
{
    Ui::TFPlayListB* u = ui();
    ReadingStarted = true;
    u->TotLink->setText(QString::number(playlistCount(u)));

    if (!readAllTest(u->TotLink->text()))
        return;

    CurrentFileName = playlistEntry(u, PlayIndex);
    u->NStrLink->setText(QString::number(PlayIndex + 1));
    u->MediaPlayer1->setFileName(audioAddress(CurrentFileName));
    showReadingBook(true);
    // Said once the article has opened and plays: one that fails is told by its error box alone.
    const QString starting = QStringLiteral("Articolo %1 di %2: %3")
                                 .arg(u->NStrLink->text(), u->TotLink->text(), entryTitle(PlayIndex));
    startMediumWithProgress([this, starting] { announce(starting, Repeat::Always); });
}

void TFPlayListB::startMediumWithProgress(std::function<void()> started)
{
    // The rest comes once the medium is open; the window goes on meanwhile (see HandlerGate).
    openMedium([this, started = std::move(started)] {
        Ui::TFPlayListB* u = ui();
        u->MediaPlayer1->Play();
        u->MediaPlayer1->setDisplay(u->Panel2);
        u->MediaPlayer1->setDisplayRect(u->Panel2->contentsRect());
        u->ScrollBar1->setMax(u->MediaPlayer1->TrackLength(1));
        wakeTicks();
        Timer1->start();
        if (started)
            started();
    });
}

void TFPlayListB::openMedium(std::function<void()> then)
{
    ui()->MediaPlayer1->Open([this, then = std::move(then)] {
        ++m_openedMedia;
        m_endSaid = false;
        then();
    });
}

void TFPlayListB::Timer1Timer(QObject*)
{
    Ui::TFPlayListB* u = ui();
    // A closed player reports -1: the bar shows 0 and the end test below never matches, so a
    // failed open does not turn into an error on every tick.
    u->ScrollBar1->setPos(u->MediaPlayer1->Position());
    showProgressText();

    if (u->MediaPlayer1->Position() != u->ScrollBar1->maximum())
        return;

    // The article has played to its end. The timer stays on after the last one; the next ticks
    // land here again and find nothing more to read, and come once a second until something
    // else happens (see restTicks).
    u->MediaPlayer1->Stop();
    // Every tick after the last article lands here, and finds the closed book already shown.
    showReadingBook(false);
    u->TotLink->setText(QString::number(playlistCount(u)));
    const std::int32_t before = PlayIndex;
    // The listener asked for the reading to end with this article: it halts here, with the next
    // entry the one "Leggi tutto" reads.
    if (nextEntryTest(u->TotLink->text()) && transport().haltsAtThisEnd()) {
        Timer1->stop();
        ++PlayIndex;
        u->NStrLink->setText(QString::number(PlayIndex));
        announce(QStringLiteral("Lettura fermata alla fine dell'articolo"));
        return;
    }
    // After the last article nothing is left to read, whatever was moved or taken out since: both
    // leave the reading after the last entry (see Transport::move and Transport::takeOut).
    readNextEntry(*this);
    if (PlayIndex == before) {
        // A tick lands here every second. The end is said once, also when other news was said
        // since (a key, Ctrl+I), which would let the same text through again.
        if (!std::exchange(m_endSaid, true))
            announce(QStringLiteral("Lettura finita"));
        restTicks();
    }
}

void TFPlayListB::showProgressText()
{
    Ui::TFPlayListB* u = ui();
    // The label fits its width to its text. While paused, and after the last article (the timer
    // keeps running), every tick finds the text it already shows: nothing to set, size or repaint.
    const QString& percent = u->ScrollBar1->progressText();
    if (percent != u->Label1->text()) {
        u->Label1->setText(percent);
        u->Label1->fitToText();
        u->ScrollBar1->describeProgress(percent);
    }
}

void TFPlayListB::showReadingBook(bool reading)
{
    Ui::TFPlayListB* u = ui();
    if (u->Image3->isHidden() == reading)
        u->Image3->setVisible(reading);
    if (u->Image1->isHidden() == !reading)
        u->Image1->setVisible(!reading);
}

// A list never has fewer than 0 entries: the first test of each is always true. It stays, in its
// place, because the conditions are evaluated in order and each reads the list afresh.
bool TFPlayListB::nextEntryTest(const QString& totalCaption) const
{
    const Ui::TFPlayListB* u = ui();
    return playlistCount(u) >= 0 && PlayIndex < playlistCount(u) && !totalCaption.isEmpty()
        && captionN(u) < captionToInt(totalCaption);
}

bool TFPlayListB::nextEntryAhead() const
{
    try {
        return nextEntryTest(QString::number(ui()->ListBox1->count()));
    } catch (...) {
        return false;
    }
}

bool TFPlayListB::previousEntryTest(const QString& totalCaption) const
{
    const Ui::TFPlayListB* u = ui();
    return playlistCount(u) >= 0 && playlistCount(u) >= PlayIndex && !totalCaption.isEmpty() && PlayIndex > 0;
}

bool TFPlayListB::readAllTest(const QString& totalCaption) const
{
    const Ui::TFPlayListB* u = ui();
    return playlistCount(u) > 0 && playlistCount(u) >= PlayIndex && !totalCaption.isEmpty()
        && captionN(u) < captionToInt(totalCaption);
}

int TFPlayListB::rowReadAllOpens() const
{
    const Ui::TFPlayListB* u = ui();
    try {
        if (!readAllTest(QString::number(playlistCount(u))))
            return -1;
    } catch (const TelloraError&) {
        return -1;  // a counter that is not a number: the button would show the error
    }
    return u->ListBox1->item(PlayIndex) ? PlayIndex : -1;
}

int TFPlayListB::rowBeingRead() const
{
    const Ui::TFPlayListB* u = ui();
    const QListWidgetItem* item = u->ListBox1->item(PlayIndex);
    return item && audioAddress(item->text()) == u->MediaPlayer1->FileName() ? PlayIndex : -1;
}

void TFPlayListB::BitBPrecClick(QObject*)
{
    Ui::TFPlayListB* u = ui();
    u->TotLink->setText(QString::number(playlistCount(u)));
    if (previousEntryTest(u->TotLink->text())) {
        --PlayIndex;
        u->NStrLink->setText(QString::number(PlayIndex));
        btMCILeggiClick(u->btMCILeggi);
    }
}

void TFPlayListB::BitBSuccClick(QObject*)
{
    Ui::TFPlayListB* u = ui();
    u->TotLink->setText(QString::number(playlistCount(u)));
    readNextEntry(*this);
}
