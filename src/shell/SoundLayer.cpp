/*
 * Makes the default sound player, which accepts a file name and plays nothing.
 */
#include "shell/SoundLayer.h"

namespace {
class SilentSoundPlayer : public ISoundPlayer {
public:
    void playSoundAsync(const QString&) override {}
};
}

std::unique_ptr<ISoundPlayer> makeDefaultSoundPlayer()
{
    return std::make_unique<SilentSoundPlayer>();
}
