#pragma once
// What the benches that drive the real program on a private X server share: the pointer moved and
// clicked through the X server (xdotool), short commands run to their end, and child processes
// (sound server, X server, site, program) that go when the bench does, last started first.

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

namespace bench {

struct Point {
    int x, y;
};

// Runs a command to its end (10 s at most) and returns what it printed.
inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline void moveTo(Point p)
{
    run(QStringLiteral("xdotool"), {"mousemove", QString::number(p.x), QString::number(p.y)});
}

inline void clickAt(Point p)
{
    run(QStringLiteral("xdotool"), {"mousemove", QString::number(p.x), QString::number(p.y), "click", "1"});
}

struct Children {
    QList<QProcess*> all;
    Children() = default;
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children()
    {
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(5000))
                (*it)->kill();
            (*it)->waitForFinished(2000);
            delete *it;
        }
    }
    // Its output is read and dropped as it comes, so a talkative child never blocks on a full pipe.
    QProcess* start(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
    {
        auto* p = new QProcess;
        if (!env.isEmpty())
            p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(p, &QProcess::readyRead, p, [p] { p->readAll(); });
        p->start(program, args);
        all << p;
        return p->waitForStarted(5000) ? p : nullptr;
    }
};

// A private X server on the first free display from :70, made the DISPLAY of this process and its
// children; false when it did not come up.
inline bool startXvfb(Children& children)
{
    QString display;
    for (int n = 70; n < 100 && display.isEmpty(); ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            display = QStringLiteral(":%1").arg(n);
    }
    children.start(QStringLiteral("Xvfb"), {display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    qputenv("DISPLAY", display.toUtf8());
    QElapsedTimer clock;
    clock.start();
    while (!run(QStringLiteral("xdotool"), {"getmouselocation"}).contains(QLatin1String("x:"))) {
        if (clock.elapsed() > 10000)
            return false;
        QThread::msleep(100);
    }
    return true;
}

}  // namespace bench
