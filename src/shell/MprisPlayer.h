#pragma once
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class TFPlayListB;

// The main window as an MPRIS2 media player on the session bus, so media keys, the desktop's
// media controls and the lock screen reach it. With no session bus it does nothing.
//
// Every command goes through the window's transport (see Transport), from the event loop and
// through the window's runHandler, so it runs the handler of the button a user would press and
// behaves like that click; one that cannot act in the state it finds does nothing, without a box:
//   PlayPause, Play, Pause, Stop (as Pause: it never empties the playlist), Seek, SetPosition,
//              PlaybackStatus and every Can*: as the table of ReadingState says, the same for the
//              keys ("Pausa/Leggi" or "Leggi tutto" for the reading; an entry heard alone is
//              paused and resumed itself); where its Can* is false a command does nothing
//   Next/Previous  "Suc"/"Prec"
//   Seek/SetPosition  the place moves in the article playing or paused, which stays so; from 0 to
//                     its end (Seek past it ends it: the reading moves on)
//   Volume     the window's volume, 0 to 1.5 (more counts as 1.5), as Ctrl+Up and Ctrl+Down set it
//   Raise/Quit  bring the window up / "Uscita"
//   Rate (written)  the reading speed, at once and without waiting its turn, as the window's
//                   speed menu sets it: a rate between MinimumRate and MaximumRate becomes the
//                   nearest speed the window offers, one above or below them the fastest or the
//                   slowest; 0 pauses, as MPRIS asks of a player (the speed stays); a
//                   negative rate (backwards) or one that is not a number is ignored.
// What the desktop sees (status, metadata, what can be done) is announced with PropertiesChanged
// whenever it differs from what was last announced: right after each command or button press,
// and when the player says what happened by itself (an article ending, the next one opening).
class MprisPlayer : public QObject {
    Q_OBJECT
public:
    static inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.tellora_brevilo");

    explicit MprisPlayer(TFPlayListB& window, QDBusConnection bus = QDBusConnection::sessionBus());
    ~MprisPlayer() override;

    bool isRegistered() const { return !m_service.isEmpty(); }
    QString serviceName() const { return m_service; }  // empty when not on a bus

    // org.mpris.MediaPlayer2.Player, as of now.
    QString playbackStatus() const;  // "Playing", "Paused" or "Stopped"
    QVariantMap metadata();          // empty when nothing is open or opening
    qlonglong positionUs() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    double rate() const;
    void setRate(double rate);
    double volume() const;
    void setVolume(double volume);

    // The commands; each is queued and runs its handler from the event loop.
    void playPause();
    void play();
    void pause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offsetUs);
    void setPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    void raise();
    void quit();

    // Announces whatever changed since the last announcement.
    void refresh();

Q_SIGNALS:
    void seeked(qlonglong positionUs);

private:
    void runQueued(std::function<void()> command);
    void command(std::function<void(TFPlayListB&)> what);
    void announceSeek();
    QVariantMap playerProperties();

    TFPlayListB& m_window;
    QDBusConnection m_bus;
    QString m_service;
    QVariantMap m_announced;  // player properties as last announced
    QString m_trackUrl;       // address of the medium the track id was given for
    QString m_trackTitle;     // its title, as its playlist entry gave it
    int m_trackNumber = 0;
};
