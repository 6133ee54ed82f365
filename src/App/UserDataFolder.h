#pragma once

#include "DesktopCloseReason.h"
#include "DesktopNotificationId.h"

#include <QString>
#include <optional>

namespace ovra {

class DecisionLedger;
class IntentClassifier;
class PersistenceController;
class ReminderStore;
class SummaryCache;
class UserDefaults;
class UserNotificationCenter;
struct UserNotificationRequest;

/// What a user makes on this machine (decisions, notes and reminders with their pending
/// notifications, AI summaries and the brief, the intent cache) kept in one folder per user id
/// under the data folder: opened when the user's session begins, closed when it ends. While it
/// is closed the stores are empty and in memory, so nothing written then lands in anyone's
/// folder. What earlier versions kept in the shared stores goes to the first user opened.
class UserDataFolder
{
public:
    /// The stores that follow the folder, and the shared ones earlier versions used.
    struct Stores
    {
        UserDefaults& defaults;
        PersistenceController& decisions;
        DecisionLedger& ledger;
        ReminderStore& reminders;
        SummaryCache& summaries;
        IntentClassifier& intents;
        UserNotificationCenter& notifications;
        UserDefaults& sharedDefaults;
        QString sharedDecisionsPath;
        QString sharedIntentCachePath;
    };

    /// A reminder notification the desktop shows, by the desktop's id, or one to show again.
    struct ShownReminder
    {
        /// Empty for an entry an earlier version kept.
        QString reminderId;
        /// None once the notification is known to be off the desktop (the app took it off, it
        /// expired, or its service instance went) until the reminder is shown again.
        std::optional<DesktopNotificationId> desktopId;

        bool operator==(const ShownReminder&) const = default;
    };

    explicit UserDataFolder(Stores stores) : m_stores(stores) {}
    UserDataFolder(const UserDataFolder&) = delete;
    UserDataFolder& operator=(const UserDataFolder&) = delete;

    /// The folder of `userId` (upper-case UUID text) under the data folder.
    static QString folderOf(const QString& userId);
    /// The file of the settings store in that folder.
    static QString settingsFileOf(const QString& userId);

    /// Closes another user's folder first; nothing when `userId`'s is open. True when it opened
    /// the folder now.
    bool open(const QString& userId);
    /// Sets the user's pending reminder notifications aside in the folder (or drops them when
    /// it cannot be written), takes those shown off the desktop (in earlier runs too, while
    /// the service that showed them runs) and keeps their reminders to be shown again, and puts
    /// the stores in memory.
    void close();
    /// Keeps the desktop id of the user's reminder notification that `notifications` shows now
    /// with their reminders, so that close() takes it off the desktop from a later run too, and
    /// a later run can take it over. The reminders of any other service instance are kept
    /// without their ids, to be shown again: their notifications went with it.
    void recordShown(const UserNotificationRequest& request,
                     const DesktopNotificationId& desktopId);
    /// Forgets the desktop id of a notification the desktop no longer shows for `reason`: the
    /// service may give it to another notification. Its reminder is kept to be shown again
    /// when it expired, as the desktop took it off without the user; otherwise (the user
    /// dismissed it, say) it is not shown again.
    void forgetShown(const DesktopNotificationId& desktopId, DesktopCloseReason reason);
    /// Forgets the notification of a reminder no longer pending.
    void forgetReminder(const QString& reminderId);
    /// The open user's reminder notifications that the desktop shows (as far as is known), of
    /// earlier runs too, and those to show again; none while no folder is open.
    QList<ShownReminder> shownReminders() const;
    /// Takes off the desktop the reminders `userId` left shown when the app ended while they
    /// were signed in and their folder was not opened since (part of their wipe), to be shown
    /// again at their next sign-in; nothing for the open folder, whose close() does it.
    void removeShownLeftBy(const QString& userId);
    /// Keeps the reminder notifications pending now in `notifications` in `userId`'s folder until
    /// it opens: they are that user's, left from a run that ended while the user was signed in.
    static void setRemindersAsideFor(UserNotificationCenter& notifications, const QString& userId);

private:
    void openStores(const QString& folder);
    /// `settingsOpen`: the user's settings store is on the folder's file (not in memory).
    void adoptSharedData(const QString& folder, bool settingsOpen);

    Stores m_stores;
    QString m_userId;
};

} // namespace ovra
