#include "UserDataFolder.h"

#include "AppPaths.h"
#include "DecisionLedger.h"
#include "IntentClassifier.h"
#include "Log.h"
#include "PersistenceController.h"
#include "ReminderNotificationService.h"
#include "ReminderStore.h"
#include "Sqlite.h"
#include "SummaryCache.h"
#include "UserDefaults.h"
#include "UserNotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("UserDataFolder");
const QString kMemory = QStringLiteral(":memory:");
const QString kDefaultsFile = QStringLiteral("/defaults.sqlite");
const QString kDecisionsFile = QStringLiteral("/Ovra.sqlite");
const QString kIntentCacheFile = QStringLiteral("/intent_cache.json");
const QString kRemindersAsideFile = QStringLiteral("/reminder_notifications.json");
/// The user's reminder notifications shown and not yet closed, each with its reminder and the
/// service instance that gave its desktop id: [{"reminder": "...", "service": "...", "id": 101}];
/// a reminder whose notification the app took off the desktop, or whose service instance went,
/// is kept without the id ({"reminder": "..."}) until it is shown again. Earlier versions kept
/// bare ids, which are read as nothing, then entries without the reminder.
const QString kShownRemindersKey = QStringLiteral("ovra_shown_reminder_notifications");
const QString kReminderField = QStringLiteral("reminder");
const QString kServiceField = QStringLiteral("service");
const QString kIdField = QStringLiteral("id");

/// The keys of the per-user stores that earlier versions kept in the shared settings (with the
/// copies of damaged values kept beside them).
const QStringList& userKeyPrefixes()
{
    static const QStringList prefixes{
        ReminderStore::kRemindersKey,
        ReminderStore::kNotesKey,
        SummaryCache::kCacheKey,
        SummaryCache::kDailyCountKey,
        SummaryCache::kDailyCountDateKey,
        SummaryCache::kMorningBriefKey,
        SummaryCache::kMorningBriefDateKey,
        SummaryCache::kMorningBriefItemCountKey,
        SummaryCache::kMorningBriefTimePeriodKey,
    };
    return prefixes;
}

QStringList reminderIdentifiers(const QList<UserNotificationRequest>& requests)
{
    QStringList identifiers;
    for (const UserNotificationRequest& r : requests)
        if (r.content.categoryIdentifier == ReminderNotificationService::kCategoryIdentifier)
            identifiers.append(r.identifier);
    return identifiers;
}

using ShownReminder = UserDataFolder::ShownReminder;

QList<ShownReminder> storedShownReminders(const UserDefaults& defaults)
{
    QList<ShownReminder> shown;
    const QJsonArray stored =
        QJsonDocument::fromJson(defaults.data(kShownRemindersKey).value_or(QByteArray())).array();
    for (const QJsonValue entry : stored) {
        const QJsonObject object = entry.toObject();
        const QString reminderId = object.value(kReminderField).toString();
        const QString service = object.value(kServiceField).toString();
        const QJsonValue id = object.value(kIdField);
        if (!service.isEmpty() && id.isDouble())
            shown.append({reminderId, DesktopNotificationId{service, uint(id.toInteger())}});
        else if (!reminderId.isEmpty())
            shown.append({reminderId, std::nullopt});
    }
    return shown;
}

QList<DesktopNotificationId> desktopIds(const QList<ShownReminder>& shown)
{
    QList<DesktopNotificationId> ids;
    for (const ShownReminder& s : shown)
        if (s.desktopId)
            ids.append(*s.desktopId);
    return ids;
}

// Lost, an entry leaves one notification on the desktop after a later run's sign-out, its
// buttons dead in a later run, or a reminder taken off the desktop never shown again.
void storeShownReminders(UserDefaults& defaults, const QList<ShownReminder>& shown)
{
    QJsonArray stored;
    for (const ShownReminder& s : shown) {
        QJsonObject entry{{kReminderField, s.reminderId}};
        if (s.desktopId) {
            entry.insert(kServiceField, s.desktopId->service);
            entry.insert(kIdField, qint64(s.desktopId->id));
        }
        stored.append(entry);
    }
    defaults.tryTransaction(kComponent, [&] {
        if (stored.isEmpty())
            defaults.remove(kShownRemindersKey);
        else
            defaults.setData(kShownRemindersKey,
                             QJsonDocument(stored).toJson(QJsonDocument::Compact));
    });
}

// Once their notifications are off the desktop, the user's reminders wait there to be shown
// again; an entry of an earlier version, without its reminder, is forgotten.
QList<ShownReminder> toShowAgain(const QList<ShownReminder>& shown)
{
    QList<ShownReminder> again;
    for (const ShownReminder& s : shown)
        if (!s.reminderId.isEmpty())
            again.append({s.reminderId, std::nullopt});
    return again;
}

// The requests wait in `folder`. When they cannot be written there they are dropped rather than
// fire for whoever is at the machine: the store still holds the reminders, and the pass at the
// user's next opening schedules them again.
void setRemindersAside(UserNotificationCenter& notifications, const QString& folder)
{
    try {
        notifications.setAside(ReminderNotificationService::kCategoryIdentifier,
                               folder + kRemindersAsideFile);
    } catch (const UserNotificationError& e) {
        log::error(kComponent, QString::fromUtf8(e.what()));
        notifications.removePendingNotificationRequests(
            reminderIdentifiers(notifications.pendingNotificationRequests()));
    }
}

} // namespace

QString UserDataFolder::folderOf(const QString& userId)
{
    return AppPaths::dataDir() + QStringLiteral("/users/") + userId.toUpper();
}

QString UserDataFolder::settingsFileOf(const QString& userId)
{
    return folderOf(userId) + kDefaultsFile;
}

bool UserDataFolder::open(const QString& userId)
{
    if (userId.isEmpty() || userId == m_userId)
        return false;
    close();
    const QString folder = folderOf(userId);
    if (!QDir().mkpath(folder))
        log::error(kComponent, QStringLiteral("Cannot create the user's data folder"));
    openStores(folder);
    m_userId = userId;
    log::info(kComponent, QStringLiteral("Opened the data of user ") + userId);
    return true;
}

void UserDataFolder::close()
{
    if (m_userId.isEmpty())
        return;
    const QString folder = folderOf(m_userId);
    m_userId.clear();
    // None of the user's reminders fires, nor stays readable on the desktop, once they are gone.
    // Those shown go by their desktop ids first, which reach the ones earlier runs showed; a
    // delivery the desktop has not answered yet is closed by its identifier once it does.
    UserNotificationCenter& notifications = m_stores.notifications;
    setRemindersAside(notifications, folder);
    const QList<ShownReminder> shown = storedShownReminders(m_stores.defaults);
    notifications.removeShownNotifications(desktopIds(shown));
    storeShownReminders(m_stores.defaults, toShowAgain(shown));
    notifications.removeDeliveredNotifications(
        reminderIdentifiers(notifications.deliveredNotifications()));
    openStores(QString());
    log::info(kComponent, QStringLiteral("Closed the user's data"));
}

// An id whose instance is not known could not be closed safely later: it is not kept. A
// reminder has one notification, and those of any other instance went with it: their
// reminders are to be shown again.
void UserDataFolder::recordShown(const UserNotificationRequest& request,
                                 const DesktopNotificationId& desktopId)
{
    if (m_userId.isEmpty() || desktopId.service.isEmpty() ||
        request.content.categoryIdentifier != ReminderNotificationService::kCategoryIdentifier)
        return;
    const QList<ShownReminder> stored = storedShownReminders(m_stores.defaults);
    const ShownReminder now{request.identifier, desktopId};
    if (stored.contains(now))
        return;
    QList<ShownReminder> shown;
    for (const ShownReminder& s : stored) {
        if (s.reminderId == now.reminderId || s.desktopId == desktopId)
            continue;
        if (!s.desktopId || s.desktopId->service == desktopId.service)
            shown.append(s);
        else if (!s.reminderId.isEmpty())
            shown.append({s.reminderId, std::nullopt});
    }
    shown.append(now);
    storeShownReminders(m_stores.defaults, shown);
}

// A reminder can be acted on only from its notification: one that expired would otherwise stay
// pending, never shown again.
void UserDataFolder::forgetShown(const DesktopNotificationId& desktopId, DesktopCloseReason reason)
{
    if (m_userId.isEmpty())
        return;
    const QList<ShownReminder> stored = storedShownReminders(m_stores.defaults);
    QList<ShownReminder> shown;
    for (const ShownReminder& s : stored) {
        if (s.desktopId != desktopId)
            shown.append(s);
        else if (reason == DesktopCloseReason::Expired)
            shown.append(toShowAgain({s}));
    }
    if (shown != stored)
        storeShownReminders(m_stores.defaults, shown);
}

void UserDataFolder::forgetReminder(const QString& reminderId)
{
    if (m_userId.isEmpty())
        return;
    QList<ShownReminder> shown = storedShownReminders(m_stores.defaults);
    if (shown.removeIf([&](const ShownReminder& s) { return s.reminderId == reminderId; }) > 0)
        storeShownReminders(m_stores.defaults, shown);
}

QList<UserDataFolder::ShownReminder> UserDataFolder::shownReminders() const
{
    return m_userId.isEmpty() ? QList<ShownReminder>() : storedShownReminders(m_stores.defaults);
}

// The folder is not open: its settings file is read for the ids only.
void UserDataFolder::removeShownLeftBy(const QString& userId)
{
    const QString file = settingsFileOf(userId);
    if (userId.isEmpty() || userId.compare(m_userId, Qt::CaseInsensitive) == 0 ||
        !QFile::exists(file))
        return;
    try {
        UserDefaults defaults(file);
        const QList<ShownReminder> shown = storedShownReminders(defaults);
        const QList<DesktopNotificationId> ids = desktopIds(shown);
        if (ids.isEmpty())
            return;
        m_stores.notifications.removeShownNotifications(ids);
        storeShownReminders(defaults, toShowAgain(shown));
    } catch (const SqliteError& e) {
        log::error(kComponent, QStringLiteral("The shown reminders of the last user are not "
                                              "known: ") +
                                   QString::fromUtf8(e.what()));
    }
}

void UserDataFolder::setRemindersAsideFor(UserNotificationCenter& notifications,
                                          const QString& userId)
{
    const QString folder = folderOf(userId);
    QDir().mkpath(folder);
    setRemindersAside(notifications, folder);
}

// An empty folder puts every store in memory.
void UserDataFolder::openStores(const QString& folder)
{
    const bool closed = folder.isEmpty();
    bool settingsOpen = !closed;
    try {
        m_stores.defaults.reopen(closed ? kMemory : folder + kDefaultsFile);
    } catch (const SqliteError& e) {
        // The store is in memory now: what it takes in is lost at sign-out.
        settingsOpen = false;
        log::error(kComponent, QStringLiteral("The user's settings cannot be opened: ") +
                                   QString::fromUtf8(e.what()));
    }
    m_stores.decisions.reopen(closed ? kMemory : folder + kDecisionsFile);
    if (!closed)
        adoptSharedData(folder, settingsOpen);
    m_stores.ledger.reload();
    m_stores.reminders.reload();
    m_stores.summaries.reload();
    m_stores.intents.setCacheFile(closed ? QString() : folder + kIntentCacheFile);
    if (!closed)
        m_stores.notifications.bringBack(folder + kRemindersAsideFile);
}

// Each step copies before it removes, so a run cut short leaves the data in both places and
// the next opening finishes the move without taking a second copy. A store that did not open
// on the folder's file takes nothing: the data waits in the shared store for the next opening.
void UserDataFolder::adoptSharedData(const QString& folder, bool settingsOpen)
{
    try {
        m_stores.decisions.takeDecisionsFrom(m_stores.sharedDecisionsPath);
    } catch (const SqliteError& e) {
        log::error(kComponent,
                   QStringLiteral("Earlier decisions not moved: ") + QString::fromUtf8(e.what()));
    }
    QStringList keys;
    for (const QString& prefix : userKeyPrefixes())
        keys += m_stores.sharedDefaults.keys(prefix);
    if (settingsOpen && !keys.isEmpty()) {
        UserDefaults& mine = m_stores.defaults;
        const bool copied = mine.tryTransaction(kComponent, [&] {
            for (const QString& key : std::as_const(keys))
                if (!mine.contains(key))
                    m_stores.sharedDefaults.copyTo(mine, key);
        });
        if (copied)
            m_stores.sharedDefaults.tryTransaction(kComponent, [&] {
                for (const QString& key : std::as_const(keys))
                    m_stores.sharedDefaults.remove(key);
            });
    }
    const QString intents = folder + kIntentCacheFile;
    if (QFile::exists(m_stores.sharedIntentCachePath) && !QFile::exists(intents))
        QFile::rename(m_stores.sharedIntentCachePath, intents);
    if (QFile::exists(intents))
        QFile::remove(m_stores.sharedIntentCachePath);
}

} // namespace ovra
