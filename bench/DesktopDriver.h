#pragma once
// What the benches that drive the real program on a private X server share: the pointer moved and
// clicked through the X server (xdotool), short commands run to their end, and child processes
// (sound server, X server, site, program) that go when the bench does, last started first.

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

}  // namespace bench
