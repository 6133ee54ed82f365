#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ovra::test {

/// A notification service as the desktop runs it (org.freedesktop.Notifications), on its own
/// connection to the session bus under a unique name. Tests point a
/// FreedesktopNotificationPresenter at serviceName() and emit the service's signals themselves,
/// or through invokeAction(), which can aim them at the notification's sender only.
class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        /// -1 for the service's default, 0 for never.
        int expireTimeout;
        /// The unique bus name that sent it.
        QString sender;
    };

    /// Under `serviceName` when given (the desktop's own name, for a run of the app), else
    /// under a name of its own; on the bus at `busAddress` when given, else the session bus.
    explicit FakeNotificationService(QStringList capabilities, const QString& serviceName = {},
                                     const QString& busAddress = {});
    ~FakeNotificationService() override;

    bool registered() const { return m_registered; }
    QString serviceName() const { return m_serviceName; }
    /// The unique bus name of this instance.
    QString uniqueName() const { return m_bus.baseService(); }
    /// Every Notify received, in order; the n-th call answers with id 100 + n.
    const QList<Call>& calls() const { return m_calls; }
    /// The ids of every CloseNotification received, in order.
    const QList<uint>& closed() const { return m_closed; }
    /// Returns once the bus has routed everything this connection sent before.
    void flush();
    /// Notify answers with an error (the call is still recorded), as a failing service does.
    void setRefusing(bool refusing) { m_refusing = refusing; }
    /// Signals go only to the connection whose Notify showed the notification last, as some
    /// desktops send them, instead of to every listener.
    void setSignalsToSender(bool toSender) { m_signalsToSender = toSender; }
    /// The user picks `actionKey` on notification `id`.
    void invokeAction(uint id, const QString& actionKey);

public Q_SLOTS:
    QStringList GetCapabilities() { return m_capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id) { m_closed.append(id); }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList m_capabilities;
    QString m_connectionName;
    QString m_serviceName;
    QDBusConnection m_bus;
    bool m_registered = false;
    QList<Call> m_calls;
    QList<uint> m_closed;
    QHash<uint, QString> m_senders;
    bool m_refusing = false;
    bool m_signalsToSender = false;
};

} // namespace ovra::test
