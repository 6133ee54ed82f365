#include "SingleInstance.h"

#include "Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SingleInstance");
const char* const kDropped = "ovraDropped";

void drop(QLocalSocket* socket)
{
    socket->setProperty(kDropped, true);
    socket->abort();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    // The runtime folder belongs to the user alone, so no other account can pose as the app.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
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
