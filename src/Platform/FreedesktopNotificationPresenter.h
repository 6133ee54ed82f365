#pragma once

#include "NotificationPresenter.h"

#include <QDBusConnection>
#include <QHash>

namespace ovra {

/// Shows notifications through the desktop's notification service over D-Bus
/// (org.freedesktop.Notifications): Notify with the actions and a "default" action for a click
/// on the notification, ActionInvoked and NotificationClosed for what the user did; one with
/// actions of its own asks never to expire, as they are the only way to act on it. The service
/// instance behind an id is named by the bus's id and the instance's unique name on it, neither
/// of which a later login or a restarted service has.
class FreedesktopNotificationPresenter : public NotificationPresenter
{
    Q_OBJECT
public:
    static inline const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");

    /// `service` is the bus name to talk to; tests pass their own service's name. Asks the bus
    /// for its id, which the bus answers itself.
    explicit FreedesktopNotificationPresenter(
        const QDBusConnection& bus = QDBusConnection::sessionBus(),
        const QString& service = kServiceName, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> checkAvailability() override;
    void present(const QString& identifier, const UserNotificationContent& content,
                 const QList<UserNotificationAction>& actions) override;
    /// CloseNotification; a notification whose Notify is still unanswered is closed once shown.
    void close(const QString& identifier) override;
    void closeByDesktopId(const DesktopNotificationId& desktopId) override;
    /// Notify replacing the id, addressed to the instance that gave it: a desktop that tells
    /// actions only to the program whose Notify showed a notification tells them to this one
    /// from then on. One that instance no longer shows comes up anew. An instance that has
    /// stopped, or is another login's, took its notifications with it: shown anew at the
    /// service's instance now. Nothing while the bus's id is not known.
    void replaceShown(const QString& identifier, const UserNotificationContent& content,
                      const QList<UserNotificationAction>& actions,
                      const DesktopNotificationId& desktopId) override;
    /// Identifiers of the notifications the service shows now (closed ones leave the list).
    QStringList shownIdentifiers() const { return m_idByIdentifier.keys(); }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    struct Shown
    {
        QString identifier;
        UserNotificationContent content;
        /// The unique bus name of the service instance that showed it.
        QString owner;
    };

    /// A notification of the service instance `owner` (a unique bus name).
    struct InstanceId
    {
        uint id;
        QString owner;
    };

    QCoro::Task<std::optional<QString>> queryCapabilities();
    /// Shows it, replacing `replacing` when given (or anew when its instance has stopped),
    /// else this run's notification of the same identifier.
    QCoro::Task<> show(QString identifier, UserNotificationContent content,
                       QList<UserNotificationAction> actions,
                       std::optional<InstanceId> replacing = std::nullopt);
    QDBusMessage call(const QString& method, const QString& destination = {}) const;
    /// Notify for `destination` (the service's name when empty); the service's capabilities
    /// are known.
    QDBusMessage notify(const QString& destination, uint replacesId,
                        const UserNotificationContent& content,
                        const QList<UserNotificationAction>& actions) const;
    /// Names the instance `owner` (a unique bus name) on this bus; empty when the bus's id is
    /// not known.
    QString instanceName(const QString& owner) const;
    /// The notification `desktopId` names when its instance is of this bus.
    std::optional<InstanceId> onThisBus(const DesktopNotificationId& desktopId) const;
    void closeShown(uint id, const QString& owner);
    /// Forgets this run's notification `id` of the instance `owner`.
    void forget(uint id, const QString& owner);

    QDBusConnection m_bus;
    QString m_service;
    QString m_busId;
    std::optional<bool> m_bodyMarkup;
    QHash<uint, Shown> m_shown;
    QHash<QString, uint> m_idByIdentifier;
    /// Shows and closes in the order they were asked for, so a show answered after a close of
    /// its identifier is known to be closed already.
    quint64 m_sequence = 0;
    QHash<QString, quint64> m_closedAt;
};

} // namespace ovra
