/*
 * Runs the site server as a child process and turns its standard output into an origin and a
 * request log. Both pipes are drained in readOutput() alone, which starting, stopping, waiting and
 * the getters for log and errors all go through. State is cleared by start(), not by stop(), so
 * the origin and log of an ended run stay readable until the next start.
 */
#include "SiteServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

SiteServer::SiteServer(const QString& root) : m_root(root)
{
    m_process.setProgram(QStringLiteral(TELLORA_SITE_BIN));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

SiteServer::~SiteServer()
{
    stop();
}

bool SiteServer::start()
{
    if (isRunning()) return !m_origin.isEmpty();
    m_pending.clear();
    m_log.clear();
    m_stderr.clear();
    m_origin.clear();
    m_port = 0;
    m_gotFirstLine = false;
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--root"), m_root});
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        qWarning("SiteServer: cannot start %s: %s", TELLORA_SITE_BIN,
                 qPrintable(m_process.errorString()));
        return false;
    }
    QDeadlineTimer deadline(10000);
    // Short waits let a server that exits early end the loop well before the deadline; the read
    // after it collects any last output.
    while (!m_gotFirstLine && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        readOutput();
    }
    readOutput();
    if (!m_gotFirstLine) {
        qWarning("SiteServer: no 'listening' line from tellora-site; stderr: %s", qPrintable(errorOutput()));
        stop();
        return false;
    }
    return true;
}

bool SiteServer::stop()
{
    // A process that was never started counts as a normal exit, so this gives true then.
    if (m_process.state() == QProcess::NotRunning) return m_process.exitStatus() == QProcess::NormalExit;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
        return false;
    }
    readOutput();
    // Dying of the SIGTERM itself counts as a crash: true needs a server that catches it and exits
    // with 0.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool SiteServer::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

void SiteServer::readOutput()
{
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    m_pending += m_process.readAllStandardOutput();
    int nl;
    // Only whole lines are taken; a partial one stays in m_pending until its newline arrives.
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(nl)).trimmed();
        m_pending.remove(0, nl + 1);
        if (!m_gotFirstLine) {
            static const QRegularExpression first(
                QStringLiteral("^tellora-site: listening on (http://[^\\s]+):(\\d+)$"));
            const auto m = first.match(line);
            if (m.hasMatch()) {
                m_gotFirstLine = true;
                m_port = m.captured(2).toInt();
                m_origin = m.captured(1) + QLatin1Char(':') + m.captured(2);
                continue;
            }
        }
        if (!line.isEmpty()) m_log.append(line);
    }
}

QStringList SiteServer::requestLog()
{
    if (isRunning()) m_process.waitForReadyRead(0);
    readOutput();
    return m_log;
}

bool SiteServer::waitForLogLine(const QRegularExpression& pattern, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Kept across turns, so each log line is matched once.
    int checked = 0;
    for (;;) {
        readOutput();
        for (; checked < m_log.size(); ++checked)
            if (pattern.match(m_log.at(checked)).hasMatch()) return true;
        // Tested after the scan, so even a timeout of 0 checks the lines already there.
        if (deadline.hasExpired() || !isRunning()) return false;
        // Keep the caller's event loop (network replies, WebEngine) turning while we wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_process.waitForReadyRead(10);
    }
}

QString SiteServer::errorOutput()
{
    readOutput();
    return m_stderr;
}

QStringList SiteServer::articles(const QString& root)
{
    QFile f(root + QStringLiteral("/articles.txt"));
    QStringList out;
    // A file that can't be opened gives an empty list, just as an empty one does.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& l : lines) {
        const QString t = l.trimmed();
        if (!t.isEmpty()) out.append(t);
    }
    return out;
}
