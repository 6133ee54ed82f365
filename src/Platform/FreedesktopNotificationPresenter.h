#pragma once

#include "NotificationPresenter.h"

#include <QDBusConnection>
#include <QHash>

namespace ovra {

/// Shows notifications through the desktop's notification service over D-Bus
/// (org.freedesktop.Notifications): Notify with the actions and a "default" action for a click
/// on the notification, ActionInvoked and NotificationClosed for what the user did.
class FreedesktopNotificationPresenter : public NotificationPresenter
{
    Q_OBJECT
public:
    static inline const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");

    /// `service` is the bus name to talk to; tests pass their own service's name.
    explicit FreedesktopNotificationPresenter(
        const QDBusConnection& bus = QDBusConnection::sessionBus(),
        const QString& service = kServiceName, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> checkAvailability() override;
    void present(const QString& identifier, const UserNotificationContent& content,
                 const QList<UserNotificationAction>& actions) override;
    /// CloseNotification; a notification whose Notify is still unanswered is closed once shown.
    void close(const QString& identifier) override;
    void closeByDesktopId(uint desktopId) override { closeShown(desktopId); }
    /// Identifiers of the notifications the service shows now (closed ones leave the list).
    QStringList shownIdentifiers() const { return m_idByIdentifier.keys(); }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Shown
    {
        QString identifier;
        UserNotificationContent content;
    };

    QCoro::Task<std::optional<QString>> queryCapabilities();
    QCoro::Task<> show(QString identifier, UserNotificationContent content,
                       QList<UserNotificationAction> actions);
    QDBusMessage call(const QString& method) const;
    void closeShown(uint id);
    void forget(uint id);

    QDBusConnection m_bus;
    QString m_service;
    std::optional<bool> m_bodyMarkup;
    QHash<uint, Shown> m_shown;
    QHash<QString, uint> m_idByIdentifier;
    /// Shows and closes in the order they were asked for, so a show answered after a close of
    /// its identifier is known to be closed already.
    quint64 m_sequence = 0;
    QHash<QString, quint64> m_closedAt;
};

} // namespace ovra
