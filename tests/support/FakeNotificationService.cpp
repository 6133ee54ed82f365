#include "FakeNotificationService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>

namespace ovra::test {

FakeNotificationService::FakeNotificationService(QStringList capabilities,
                                                 const QString& serviceName,
                                                 const QString& busAddress)
    : m_capabilities(std::move(capabilities)),
      m_connectionName(QUuid::createUuid().toString(QUuid::Id128)),
      m_serviceName(serviceName.isEmpty() ? "org.ovra.test.Notifications.x" + m_connectionName
                                          : serviceName),
      m_bus(busAddress.isEmpty()
                ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                : QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    m_bus.registerObject("/org/freedesktop/Notifications", this,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    m_registered = m_bus.registerService(m_serviceName);
}

FakeNotificationService::~FakeNotificationService()
{
    m_bus.unregisterService(m_serviceName);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeNotificationService::flush()
{
    m_bus.interface()->isServiceRegistered(m_serviceName);
}

uint FakeNotificationService::Notify(const QString&, uint replacesId, const QString&,
                                     const QString& summary, const QString& body,
                                     const QStringList& actions, const QVariantMap& hints,
                                     int expireTimeout)
{
    m_calls.append({replacesId, summary, body, actions, hints, expireTimeout, message().service()});
    if (m_refusing) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        return 0;
    }
    const uint id = replacesId ? replacesId : uint(100 + m_calls.size());
    m_senders.insert(id, message().service());
    return id;
}

void FakeNotificationService::invokeAction(uint id, const QString& actionKey)
{
    if (!m_signalsToSender) {
        Q_EMIT ActionInvoked(id, actionKey);
        return;
    }
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        m_senders.value(id), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_bus.send(signal);
}

} // namespace ovra::test
