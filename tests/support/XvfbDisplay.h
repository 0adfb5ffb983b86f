#pragma once
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/types.h>

// A private Xvfb server for tests that need a real X display (xdotool moves the real pointer).
// start() must run before the QApplication exists: it picks a free display number, starts
// Xvfb there and points DISPLAY and the Qt platform at it. It fails, leaving the environment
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
        for (int n = 90; n < 120; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            const QString display = QStringLiteral(":%1").arg(n);
            qint64 pid = 0;
            if (!QProcess::startDetached(xvfb, {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")},
                                         QString(), &pid))
                return false;
            m_pid = pid;
            for (int i = 0; i < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
                QThread::msleep(50);
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                stop();
                continue;  // another server may have taken it meanwhile
            }
            m_display = display;
            qputenv("DISPLAY", display.toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
            return true;
        }
        return false;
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
