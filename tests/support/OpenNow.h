#pragma once
#include "common/TelloraError.h"
#include "reading/TMediaPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// Opens the player's FileName and lets the event loop turn until the Open has its outcome, as
// the window's handler gate would; then runs the continuation or throws the Open's error.
inline void openNow(TMediaPlayer& player, int timeoutMs = 30000)
{
    player.Open();
    QElapsedTimer clock;
    clock.start();
    while (player.isOpenPending() && !player.isOpenSettled() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (player.isOpenPending() && !player.isOpenSettled())
        throw TelloraError(QStringLiteral("the Open is still pending"));
    player.finishOpen();
}
