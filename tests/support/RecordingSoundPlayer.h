#pragma once
#include "common/SoundLayer.h"

#include <QStringList>

// Records the sounds the program asks for, by the names it uses.
class RecordingSoundPlayer : public ISoundPlayer {
public:
    void playSoundAsync(const QString& fileName) override { played << fileName; }
    QStringList played;
};
