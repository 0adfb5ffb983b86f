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

// The bundled sound (a Qt resource path) that stands for one of the program's sound names, or an
// empty text for a name we have no sound for. Windows paths compare without regard to case.
QString bundledSoundFor(const QString& fileName);

// The real player: each sound runs in its own small GStreamer pipeline, driven by the event loop.
// At most two play at once; a third request stops the oldest. With no sound device nothing plays.
// TELLORA_AUDIO_SINK names another sink (a GStreamer description such as "fakesink").
class GstSoundPlayer : public ISoundPlayer {
public:
    GstSoundPlayer();
    ~GstSoundPlayer() override;
    void playSoundAsync(const QString& fileName) override;
    // Pipelines still playing (they go away at their end of stream).
    int playingCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

std::unique_ptr<ISoundPlayer> makeDefaultSoundPlayer();
