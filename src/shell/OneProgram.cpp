#include "shell/OneProgram.h"

#include "common/Log.h"
#include "shell/SiteOption.h"

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace {
// What a start says and what the running program answers, one line each.
const QByteArray kAsk = "tellora-brevilo: to the front\n";
const QByteArray kSitePrefix = "site ";
constexpr int kWaitMs = 3000;  // for a running program busy in a handler

// Programs that cannot be seen have no window to bring to the front, nor a desktop to share.
bool standsAlone()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Asks the program listening on `name` to come to the front; true when one answered. One that
// takes the call but does not answer is on its way out (its event loop has stopped): it is not
// a program to leave the start to.
bool askRunning(const QString& name, QString* runningSite)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kWaitMs / 3))
        return false;
    socket.write(kAsk);
    socket.waitForBytesWritten(kWaitMs);
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(kWaitMs))
        reply += socket.readAll();
    if (!reply.startsWith(kSitePrefix))
        return false;
    *runningSite = QString::fromUtf8(reply.mid(kSitePrefix.size()).trimmed());
    return true;
}
}  // namespace

OneProgram::OneProgram(QObject* parent) : QObject(parent) {}

OneProgram::~OneProgram() = default;

QString OneProgram::socketName()
{
    // Two displays are two desktops; two settings files are two listeners.
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (QGuiApplication::platformName() != QLatin1String("wayland") || display.isEmpty())
        display = qgetenv("DISPLAY");
    const QByteArray key = QGuiApplication::platformName().toUtf8() + '\n' + display + '\n'
                           + settingsFilePath().toUtf8() + '\n' + QDir::homePath().toUtf8();
    const QString name = QStringLiteral("tellora-brevilo-")
                         + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
#ifdef Q_OS_UNIX
    // In the user's own runtime folder when there is one (else Qt puts it in the temporary folder).
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + name;
#endif
    return name;
}

bool OneProgram::anotherRuns(const QString& site, QString* runningSite)
{
    if (standsAlone())
        return false;
    const QString name = socketName();
    if (askRunning(name, runningSite))
        return true;
    m_site = site;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &OneProgram::answer);
    // From the moment the program starts to end, a new start is the program.
    connect(qApp, &QCoreApplication::aboutToQuit, m_server, &QLocalServer::close);
    if (m_server->listen(name))
        return false;
    // Another start may have got there first, a moment ago; if no one answers, the socket was left
    // by a program that ended without closing it, or that is ending.
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        if (askRunning(name, runningSite))
            return true;
        QLocalServer::removeServer(name);
        if (m_server->listen(name))
            return false;
    }
    qCWarning(lcShell, "Later starts cannot find this program (%s): each will open a window of its own",
              qPrintable(m_server->errorString()));
    return false;
}

void OneProgram::setBringToFront(std::function<void()> bringToFront)
{
    m_bringToFront = std::move(bringToFront);
    if (m_asked && m_bringToFront)
        m_bringToFront();
    m_asked = false;
}

void OneProgram::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QPointer<QLocalSocket> peer(socket);
        // A peer that says nothing is let go after a while.
        QTimer::singleShot(kWaitMs, socket, &QLocalSocket::deleteLater);
        connect(socket, &QLocalSocket::disconnected, socket, &QLocalSocket::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer || !peer->canReadLine())
                return;
            const QByteArray line = peer->readLine(kAsk.size() + 1);
            if (line != kAsk) {
                peer->abort();
                return;
            }
            peer->write(kSitePrefix + m_site.toUtf8() + '\n');
            peer->flush();
            peer->disconnectFromServer();
            if (m_bringToFront)
                m_bringToFront();
            else
                m_asked = true;
        });
    }
}
