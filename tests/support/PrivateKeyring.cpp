#include "PrivateKeyring.h"

#include "Await.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QTest>

namespace ovra::test {
namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
constexpr int kStartLimitMs = int(kProcessLimit.count());

} // namespace

PrivateKeyring::~PrivateKeyring()
{
    if (bus.isConnected())
        QDBusConnection::disconnectFromBus(bus.name());
    m_keyring->kill();
    m_keyring->waitForFinished(3000);
}

bool PrivateKeyring::start()
{
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.remove(QStringLiteral("DISPLAY"));
    m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!m_bus.start(m_env))
        return false;
    address = m_bus.address;
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    // A connection name per bus: two keyrings in one process must not share one.
    bus = QDBusConnection::connectToBus(address, address);
    if (!startDaemon({}))
        return false;
    const auto served = [&] { return bus.interface()->isServiceRegistered(kSecrets).value(); };
    // Until the daemon serves, or ends without serving.
    return QTest::qWaitFor([&] { return served() || m_keyring->state() == QProcess::NotRunning; },
                           kStartLimitMs) &&
           served();
}

// An empty password creates a fresh login keyring, or opens the one the last daemon kept,
// and unlocks it.
bool PrivateKeyring::startDaemon(const QStringList& arguments)
{
    m_keyring->setProcessEnvironment(m_env);
    m_keyring->start(QStringLiteral("gnome-keyring-daemon"),
                     arguments + QStringList{QStringLiteral("--foreground"),
                                             QStringLiteral("--unlock"),
                                             QStringLiteral("--components=secrets")});
    if (!m_keyring->waitForStarted(kStartLimitMs))
        return false;
    m_keyring->write("\n");
    m_keyring->waitForBytesWritten(3000);
    m_keyring->closeWriteChannel();
    return true;
}

bool PrivateKeyring::lockDefaultCollection()
{
    const std::optional<QDBusObjectPath> collection = defaultCollection();
    if (!collection)
        return false;
    const QDBusMessage locked =
        call(QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{*collection})});
    return locked.type() == QDBusMessage::ReplyMessage;
}

bool PrivateKeyring::unlockByRestart()
{
    std::unique_ptr<QProcess> previous = std::exchange(m_keyring, std::make_unique<QProcess>());
    if (!startDaemon({QStringLiteral("--replace")}))
        return false;
    const auto served = [&] {
        const QDBusReply<uint> owner = bus.interface()->servicePid(kSecrets);
        if (!owner.isValid() || qint64(owner.value()) != m_keyring->processId())
            return false;
        return defaultCollectionLocked() == false;
    };
    const bool unlocked =
        QTest::qWaitFor([&] { return served() || m_keyring->state() == QProcess::NotRunning; },
                        kStartLimitMs) &&
        served();
    if (!previous->waitForFinished(kStartLimitMs))
        previous->kill();
    return unlocked;
}

int PrivateKeyring::lockedItems(const QString& service)
{
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    const QDBusMessage reply = call(QStringLiteral("SearchItems"),
                                    {QVariant::fromValue(Attributes{{"service", service}})});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size());
}

QDBusMessage PrivateKeyring::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 5000);
}

std::optional<QDBusObjectPath> PrivateKeyring::defaultCollection()
{
    const QDBusMessage alias = call(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return qdbus_cast<QDBusObjectPath>(alias.arguments().value(0));
}

std::optional<bool> PrivateKeyring::defaultCollectionLocked()
{
    const std::optional<QDBusObjectPath> collection = defaultCollection();
    if (!collection)
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kSecrets, collection->path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments(
        {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toBool();
}

} // namespace ovra::test
