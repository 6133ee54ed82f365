#pragma once

#include "NotificationPresenter.h"

namespace ovra {

/// Presenter for tests of the code that schedules notifications: it records what would be
/// shown, tells it shown at once (unless unavailable) under an id without a service, and plays
/// the user's responses on request, without a desktop or a bus.
class RecordingNotificationPresenter : public NotificationPresenter
{
    Q_OBJECT
public:
    struct Presented
    {
        QString identifier;
        UserNotificationContent content;
        QList<UserNotificationAction> actions;
    };

    using NotificationPresenter::NotificationPresenter;

    QCoro::Task<std::optional<QString>> checkAvailability() override;
    void present(const QString& identifier, const UserNotificationContent& content,
                 const QList<UserNotificationAction>& actions) override;
    void close(const QString& identifier) override;
    /// Nothing: the ids it gives name no service.
    void closeByDesktopId(const DesktopNotificationId&) override {}
    void replaceShown(const QString& identifier, const UserNotificationContent& content,
                      const QList<UserNotificationAction>& actions,
                      const DesktopNotificationId& desktopId) override;

    const QList<Presented>& presented() const { return m_presented; }
    /// The identifiers and desktop ids replaceShown() was called with, in order; each is in
    /// presented() too.
    const QList<std::pair<QString, DesktopNotificationId>>& replaced() const { return m_replaced; }
    /// The identifiers close() was called with, in order.
    const QStringList& closed() const { return m_closed; }
    /// `reason` makes checkAvailability() answer with it; nullopt makes it available again.
    void setUnavailable(std::optional<QString> reason) { m_unavailable = std::move(reason); }
    /// Responds as the user would, with `actionIdentifier`, to the latest notification shown
    /// for `identifier`; false when none was shown.
    bool respond(const QString& identifier, const QString& actionIdentifier);

private:
    QList<Presented> m_presented;
    QStringList m_closed;
    QList<std::pair<QString, DesktopNotificationId>> m_replaced;
    std::optional<QString> m_unavailable;
};

} // namespace ovra
