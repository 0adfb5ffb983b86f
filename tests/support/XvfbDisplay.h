#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/types.h>

// A private Xvfb server for tests that need a real X display (xdotool moves the real pointer).
// start() must run before the QApplication exists: it starts Xvfb on a display number the server
// itself finds free (tests side by side must never share one: their pointers would cross) and
// points DISPLAY and the Qt platform at it. It fails, leaving the environment
// alone, when Xvfb or xdotool is missing or the server does not come up.
class XvfbDisplay {
public:
    ~XvfbDisplay() { stop(); }

    // Both Xvfb and xdotool are installed.
    static bool toolsPresent()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }

    bool start()
    {
        if (!toolsPresent())
            return false;
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        // The server writes the number it took to a file once it accepts connections.
        static int started = 0;
        const QString numberFile = QStringLiteral("%1/tellora-xvfb-%2-%3")
                                       .arg(QDir::tempPath())
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(++started);
        QFile::remove(numberFile);
        qint64 pid = 0;
        if (!QProcess::startDetached(QStringLiteral("/bin/sh"),
                                     {QStringLiteral("-c"),
                                      QStringLiteral("exec \"$0\" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>\"$1\""),
                                      xvfb, numberFile},
                                     QString(), &pid))
            return false;
        m_pid = pid;
        QByteArray number;
        for (int i = 0; i < 200 && !number.endsWith('\n'); ++i) {
            QThread::msleep(25);
            QFile file(numberFile);
            if (file.open(QIODevice::ReadOnly))
                number = file.readAll();
        }
        QFile::remove(numberFile);
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (!ok) {
            stop();
            return false;
        }
        m_display = QStringLiteral(":%1").arg(n);
        qputenv("DISPLAY", m_display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }

    void stop()
    {
        if (m_pid > 0)
            ::kill(static_cast<pid_t>(m_pid), SIGTERM);
        m_pid = 0;
    }

    QString display() const { return m_display; }
    bool running() const { return !m_display.isEmpty(); }

    // Moves the real pointer to screen coordinates.
    static bool movePointer(int x, int y)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QString::number(x), QString::number(y)}) == 0;
    }

private:
    qint64 m_pid = 0;
    QString m_display;
};

// The first lines of every test that needs the private X server: skips when the tools are not
// installed, fails when the server did not come up or the application is not on it.
#define TELLORA_REQUIRE_XVFB(started)                                        \
    do {                                                                     \
        if (!XvfbDisplay::toolsPresent())                                    \
            QSKIP("SKIP: Xvfb or xdotool is not installed");                 \
        QVERIFY2(started, "Xvfb did not start");                             \
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));    \
    } while (false)
