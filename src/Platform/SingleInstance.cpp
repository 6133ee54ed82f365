#include "SingleInstance.h"

#include "AppPaths.h"
#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SingleInstance");
const char* const kDropped = "ovraDropped";

void drop(QLocalSocket* socket)
{
    socket->setProperty(kDropped, true);
    socket->abort();
}

// Only a process of this user may hand the app a URL: the socket's folder is private, and the
// peer's credentials are checked as well, in case the folder is not.
bool isSameUser(const QLocalSocket* socket)
{
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return length == sizeof(peer) && peer.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    // The runtime folder belongs to the user alone, so no other account can pose as the app.
    // Without one, the app's own data folder does; never the shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo info(runtime);
    const bool usable = !runtime.isEmpty() && info.isDir() && info.ownerId() == ::getuid() &&
                        (info.permissions() & (QFile::ReadOther | QFile::WriteOther |
                                               QFile::ReadGroup | QFile::WriteGroup)) == 0;
    const QString folder = usable ? runtime : AppPaths::dataDir();
    return QDir(folder).filePath(QStringLiteral("ovra.sock"));
}

SingleInstance::Role SingleInstance::start(const QStringList& urls)
{
    if (handOver(urls))
        return Role::Secondary;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (m_server->listen(m_socketPath))
        return Role::Primary;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Either another launch began listening since we tried, or a process that ended left
        // its socket file behind.
        if (handOver(urls))
            return Role::Secondary;
        QLocalServer::removeServer(m_socketPath);
        if (m_server->listen(m_socketPath))
            return Role::Primary;
    }
    log::warning(kComponent, QStringLiteral("Cannot listen for later launches: ") +
                                 (m_server ? m_server->errorString() : QString()));
    return Role::Primary;
}

bool SingleInstance::handOver(const QStringList& urls) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(kHandOverTimeout.count())))
        return false;
    QByteArray message;
    for (const QString& url : urls)
        message += url.toUtf8() + '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(int(kHandOverTimeout.count())) && socket.bytesToWrite() > 0)
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(kHandOverTimeout.count()));
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!isSameUser(socket)) {
            log::warning(kComponent, QStringLiteral("Refused a hand-over from another user"));
            socket->setProperty(kDropped, true);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [socket] {
            if (socket->bytesAvailable() > kMaxMessageSize)
                drop(socket);
        });
        // A peer that never closes is not kept waiting on.
        QTimer::singleShot(kHandOverTimeout, socket, [socket] { drop(socket); });
        if (socket->state() == QLocalSocket::UnconnectedState)
            read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    socket->deleteLater();
    const QByteArray message = socket->readAll();
    if (socket->property(kDropped).toBool() || message.size() > kMaxMessageSize) {
        log::warning(kComponent, QStringLiteral("Dropped a message from a later launch"));
        return;
    }
    Q_EMIT activationRequested();
    for (const QByteArray& line : message.split('\n')) {
        if (!line.isEmpty())
            Q_EMIT urlReceived(QString::fromUtf8(line));
    }
}

} // namespace ovra
