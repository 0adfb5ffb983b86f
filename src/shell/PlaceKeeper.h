#pragma once
#include "shell/KeptPlace.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QAction;
class QSettings;
class TFPlayListB;

// Keeps the listener's place across runs when they ask for it: the setting `restore=true`, also
// the checkable item "Riprendi la lettura alla riapertura" of the playlist's menu. While it is on,
// the playlist, the entry being read and the place in it are written to `placeFile` when they
// have changed, at most once every few seconds, and once more as the program ends; a crash loses
// at most those seconds. At the next start restore() puts them back, and "Leggi tutto" goes on
// from there. Off (the default), nothing is read or written and the window starts as always.
class PlaceKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kSaveEveryMs = 5000;
    static constexpr char kSettingsKey[] = "restore";

    PlaceKeeper(TFPlayListB& window, QSettings& settings, QString placeFile, QObject* parent = nullptr);
    ~PlaceKeeper() override;

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QAction* action() const { return m_action; }

    // Puts the kept place back into the window, when the setting is on. Once, at the start,
    // before the window is used. A file that cannot be read is moved aside (place.json.unreadable)
    // and said once in the log; when it cannot be moved, nothing is written over it in this run.
    void restore();

    // Where the listener is now, as it would be written.
    KeptPlace placeNow() const;
    // Writes the place now if it changed since it was last written.
    void saveIfChanged();

private:
    void write(const KeptPlace& place);
    void setAside(const QString& why);
    void programEnds();

    TFPlayListB& m_window;
    QSettings& m_settings;
    QString m_placeFile;
    QAction* m_action = nullptr;
    QTimer m_saveSoon;
    bool m_on = false;
    bool m_ended = false;  // the window has emptied itself: nothing of it is the listener's place
    bool m_complained = false;
    bool m_keepsNothing = false;  // the file there could not be read nor moved aside
    KeptPlace m_written;
    struct {
        QString address;   // the article the reading goes on from, as it came back
        qint64 lengthMs = 0;
    } m_restored;
};
