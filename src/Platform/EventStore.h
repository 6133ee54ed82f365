#pragma once

#include "LocalCalendar.h"
#include "LocalEvent.h"
#include "LocalReminder.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ovra {

class Clock;
class ICalendarFile;
class UserDefaults;

/// The calendars and reminder lists of this machine: folders of iCalendar files (one folder per
/// calendar, one .ics per event or task). Reading and writing need the user's consent, which the
/// app asks for itself and keeps per entity type. A file is parsed again only when its
/// modification time or size changed; the background queries parse on a worker thread.
class EventStore
{
public:
    enum class EntityType
    {
        Event,
        Reminder,
    };

    /// Raw values follow the platform calendar store's authorisation states.
    enum class AuthorizationStatus
    {
        NotDetermined = 0,
        Restricted = 1,
        Denied = 2,
        FullAccess = 3,
        WriteOnly = 4,
    };

    struct AccessResult
    {
        bool granted = false;
        /// Set when the question could not be asked at all.
        std::optional<QString> error;
    };

    /// Asks the user (a consent dialog) whether Ovra may use that entity type.
    using AccessPrompt = std::function<QCoro::Task<bool>(EntityType)>;

    /// `calendarRoots`: folders whose subfolders are calendars. The user's own folders and
    /// addresses come from `defaults` at each query, so a settings change needs no restart.
    EventStore(UserDefaults& defaults, const Clock& clock, QStringList calendarRoots);

    static QString defaultCalendarRoot();

    AuthorizationStatus authorizationStatus(EntityType type) const;
    /// Records the user's answer, or a revocation from settings.
    void setAuthorizationStatus(EntityType type, AuthorizationStatus status);
    void setAccessPrompt(AccessPrompt prompt);
    /// Asks through the prompt only while the status is not determined; otherwise answers from
    /// the stored status.
    QCoro::Task<AccessResult> requestFullAccess(EntityType type);

    /// Folders the user added, each one calendar.
    QStringList calendarFolders() const;
    void setCalendarFolders(const QStringList& folders);
    /// The user's own addresses, which mark them among an event's attendees.
    QStringList ownAddresses() const;
    void setOwnAddresses(const QStringList& addresses);
    /// The addresses of the connected mail accounts, which are the user's own as well.
    void setAccountAddresses(const QStringList& addresses);

    QList<LocalCalendar> calendars() const;
    /// Both queries list the folders and read and parse the files on a worker thread, so a large
    /// calendar never holds up the GUI thread. Settings are read on the calling thread.
    /// Occurrences overlapping [start, end) in every calendar; empty without event access.
    QCoro::Task<QList<LocalEvent>> eventsInBackground(QDateTime start, QDateTime end) const;
    /// Tasks not completed (nor cancelled) in every list; empty without reminder access.
    QCoro::Task<QList<LocalReminder>> incompleteRemindersInBackground() const;
    /// The task with that identifier, completed or not; none without reminder access.
    std::optional<LocalReminder> reminder(const QString& identifier) const;
    /// Marks the task completed (STATUS, COMPLETED, PERCENT-COMPLETE) in one atomic file write.
    bool markCompleted(const QString& identifier, const QDateTime& when, QString* error);

private:
    struct ParsedFiles;
    /// What a query needs of the settings and the clock, taken on the calling thread, so that
    /// the files can be read on another.
    struct Query
    {
        QStringList roots;
        QStringList folders;
        QStringList ownAddresses;
        QTimeZone zone;
        std::shared_ptr<ParsedFiles> parsed;
    };
    using ReminderVisitor = std::function<bool(ICalendarFile&, const LocalReminder&)>;

    bool hasFullAccess(EntityType type) const;
    Query query(bool withAddresses) const;
    static QList<LocalCalendar> calendarsOf(const Query& query);
    static QList<LocalEvent> eventsOf(const Query& query, const QDateTime& start,
                                      const QDateTime& end);
    /// Calls `visit` for every task of every list until it returns true.
    static void visitRemindersOf(const Query& query, const ReminderVisitor& visit);
    static QList<LocalReminder> incompleteRemindersOf(const Query& query);
    QStringList stringList(const QString& key) const;
    void setStringList(const QString& key, const QStringList& values);

    UserDefaults& m_defaults;
    const Clock& m_clock;
    QStringList m_roots;
    AccessPrompt m_prompt;
    // Files may be read off the GUI thread while the accounts change on it.
    mutable std::mutex m_accountAddressesMutex;
    QStringList m_accountAddresses;
    /// Shared with the worker threads, which may still run when the store is gone.
    std::shared_ptr<ParsedFiles> m_parsed;
};

} // namespace ovra
