#pragma once

#include "Error.h"

#include "DesktopCloseReason.h"
#include "DesktopNotificationId.h"
#include "UserNotificationCategory.h"
#include "UserNotificationRequest.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace ovra {

class Clock;
class NotificationPresenter;
class UserNotificationCenterDelegate;
struct UserNotificationResponse;

/// A request could not be added (its trigger cannot fire, or the store cannot be written).
class UserNotificationError : public Error
{
public:
    explicit UserNotificationError(const QString& message);
};

/// Local notifications: pending requests kept in a JSON file, a timer to the next fire time,
/// delivery through a NotificationPresenter and the user's responses handed to one delegate.
/// Notifications fire only while the application runs; a one-time request that fell due while
/// it was closed is delivered at the next start, a missed repetition is skipped. GUI thread only.
class UserNotificationCenter : public QObject
{
    Q_OBJECT
public:
    enum class AuthorizationStatus
    {
        NotDetermined,
        Denied,
        Authorized,
    };

    struct Authorization
    {
        bool granted = false;
        /// Why notifications cannot be shown, when they cannot.
        std::optional<QString> error;
    };

    /// Longest single timer wait, so a changed wall clock or a resumed machine is noticed.
    static constexpr std::chrono::milliseconds kMaxTimerWait{60'000};

    /// Loads the pending requests kept at `storePath` (a missing file means none).
    UserNotificationCenter(const Clock& clock, NotificationPresenter& presenter, QString storePath,
                           QObject* parent = nullptr);
    ~UserNotificationCenter() override;

    /// Granted when the desktop's notification service can be reached.
    QCoro::Task<Authorization> requestAuthorization();
    AuthorizationStatus authorizationStatus() const { return m_status; }

    /// Replaces every category registered before.
    void setNotificationCategories(const QList<UserNotificationCategory>& categories);
    QList<UserNotificationCategory> notificationCategories() const { return m_categories; }

    /// nullptr removes it; responses that arrive without a delegate are dropped.
    void setDelegate(UserNotificationCenterDelegate* delegate) { m_delegate = delegate; }
    UserNotificationCenterDelegate* delegate() const { return m_delegate; }

    /// Adds `request`, replacing the pending one with the same identifier. A trigger with no
    /// future fire time is kept but never fires. Throws UserNotificationError.
    void add(const UserNotificationRequest& request);
    QList<UserNotificationRequest> pendingNotificationRequests() const;
    /// Delivered notifications stay on the desktop.
    void removePendingNotificationRequests(const QStringList& identifiers);
    void removeAllPendingNotificationRequests();
    /// The notifications delivered in this run, latest last, less those removed.
    QList<UserNotificationRequest> deliveredNotifications() const { return m_delivered; }
    /// Takes the delivered notifications with these identifiers off the desktop.
    void removeDeliveredNotifications(const QStringList& identifiers);
    /// Takes notifications off the desktop by the ids shown() told, those of earlier runs too,
    /// where the service instance that gave them still runs.
    void removeShownNotifications(const QList<DesktopNotificationId>& desktopIds);
    /// Makes the notification an earlier run showed for `request` under `desktopId` this run's:
    /// shown again in its place, silently, so that the user's responses to it reach the
    /// delegate now (anew where the service instance that gave the id is gone). Told by shown()
    /// once the desktop has it.
    void takeOver(const UserNotificationRequest& request, const DesktopNotificationId& desktopId);
    /// Shows again, silently, the notification of `request` that was delivered before and that
    /// the desktop no longer shows (it was taken off it). Told by shown() once the desktop has
    /// it.
    void showAgain(const UserNotificationRequest& request);
    /// When the pending request fires next; nullopt for an unknown one or one that never fires.
    std::optional<QDateTime> nextFireTime(const QString& identifier) const;

    /// Takes the pending requests of `categoryIdentifier` out and keeps them in the file at
    /// `path` (with those kept there before) until bringBack(): they do not fire meanwhile. Throws
    /// UserNotificationError when the file cannot be written; nothing is taken out then.
    void setAside(const QString& categoryIdentifier, const QString& path);
    /// Makes the requests kept at `path` pending again (replacing pending ones with the same
    /// identifier) and removes the file. One that fell due meanwhile is delivered now, a missed
    /// repetition is skipped, as at a start.
    void bringBack(const QString& path);

    /// Delivers every pending request whose fire time has come: repeating ones move to their
    /// next fire time, the others are removed. The timer calls it.
    void deliverDueRequests();

Q_SIGNALS:
    /// The user picked the notification itself or an action that brings the app to the front.
    void activationRequested();
    /// A request delivered (or taken over) in this run shows on the desktop under `desktopId`,
    /// which a later run can still take it off by.
    void shown(const ovra::UserNotificationRequest& request,
               const ovra::DesktopNotificationId& desktopId);
    /// The desktop no longer shows the notification under `desktopId`, of this run or an
    /// earlier one, for `reason`.
    void desktopClosed(const ovra::DesktopNotificationId& desktopId,
                       ovra::DesktopCloseReason reason);

private:
    struct Pending
    {
        UserNotificationRequest request;
        std::optional<QDateTime> nextFire;
    };

    void load();
    /// The requests kept at `path`; a damaged file is moved aside.
    QList<Pending> read(const QString& path) const;
    void save(const QList<Pending>& pending) const { write(pending, m_path); }
    void write(const QList<Pending>& pending, const QString& path) const;
    void store(QList<Pending> pending);
    void arm();
    void respond(const UserNotificationResponse& response);
    void onShown(const QString& identifier, const DesktopNotificationId& desktopId);
    /// Hands `request` to the desktop again without a sound, in place of `inPlaceOf` when given.
    void showSilently(const UserNotificationRequest& request,
                      const std::optional<DesktopNotificationId>& inPlaceOf);
    QList<UserNotificationAction> actionsFor(const QString& categoryIdentifier) const;

    const Clock& m_clock;
    NotificationPresenter& m_presenter;
    QString m_path;
    QList<Pending> m_pending;
    QList<UserNotificationRequest> m_delivered;
    QList<UserNotificationCategory> m_categories;
    UserNotificationCenterDelegate* m_delegate = nullptr;
    AuthorizationStatus m_status = AuthorizationStatus::NotDetermined;
    QTimer m_timer;
};

} // namespace ovra
