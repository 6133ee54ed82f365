#pragma once

#include "NotificationPresenter.h"

namespace ovra {

/// Presenter for tests of the code that schedules notifications: it records what would be
/// shown and plays the user's responses on request, without a desktop or a bus.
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
    /// Nothing: it gives no desktop ids.
    void closeByDesktopId(const DesktopNotificationId&) override {}

    const QList<Presented>& presented() const { return m_presented; }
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
    std::optional<QString> m_unavailable;
};

} // namespace ovra
