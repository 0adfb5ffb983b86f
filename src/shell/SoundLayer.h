#pragma once
#include <QString>
#include <memory>

// Plays a short system sound by its file name, asynchronously: the call never waits and never
// fails the caller. The program names its two sounds by their Windows paths; the layer maps
// them to the sounds bundled with the program.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    virtual void playSoundAsync(const QString& fileName) = 0;
};

inline const QString kNavigationStartSound =
    QStringLiteral("C:\\Windows\\Media\\Windows Navigation Start.wav");
inline const QString kLogOffSound = QStringLiteral("C:\\Windows\\Media\\Windows Log-off Sound.wav");

std::unique_ptr<ISoundPlayer> makeDefaultSoundPlayer();
