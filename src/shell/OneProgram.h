#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// One program at a time: a second start on the same desktop (the same user, display and settings
// file) does not open a second window over the first, play beside it and write the same files;
// it asks the running one to come to the front and ends. They meet through a local socket
// (QLocalServer: a Unix socket in the user's runtime folder, a named pipe on Windows) that only
// the same user can reach; no lock file is left behind by a crash. A program that cannot be seen
// (the offscreen platform) stands alone.
class OneProgram : public QObject {
    Q_OBJECT
public:
    explicit OneProgram(QObject* parent = nullptr);
    ~OneProgram() override;

    // Whether another program runs for this desktop; if so it has been asked to come to the
    // front, and `runningSite` says the site it reads. Otherwise this one is the program from
    // now on, and answers later starts. Needs the application object.
    bool anotherRuns(const QString& site, QString* runningSite);

    // What a later start asks of this program, once its window is there.
    void setBringToFront(std::function<void()> bringToFront);

    // The name of the socket, for this user, display and settings file.
    static QString socketName();

private:
    void answer();

    QLocalServer* m_server = nullptr;
    QString m_site;
    std::function<void()> m_bringToFront;
    bool m_asked = false;  // a start asked before the window was there
};
