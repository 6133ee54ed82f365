#include "EventStore.h"

#include "Clock.h"
#include "ICalendarFile.h"
#include "UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace ovra {
namespace {

const QString kFoldersKey = QStringLiteral("eventStoreCalendarFolders");
const QString kOwnAddressesKey = QStringLiteral("eventStoreOwnAddresses");

QString accessKey(EventStore::EntityType type)
{
    return type == EventStore::EntityType::Event ? QStringLiteral("eventStoreAccess_event")
                                                 : QStringLiteral("eventStoreAccess_reminder");
}

LocalCalendar calendarAt(const QString& canonicalFolder)
{
    LocalCalendar calendar;
    calendar.folder = canonicalFolder;
    // Identifiers end up in caches and keys; a hash keeps the user's paths out of them.
    calendar.identifier = QString::fromLatin1(
        QCryptographicHash::hash(canonicalFolder.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
    // "displayname" is the name file of the vdir folder layout that sync tools write.
    QFile nameFile(QDir(canonicalFolder).filePath(QStringLiteral("displayname")));
    if (nameFile.open(QIODevice::ReadOnly))
        calendar.title = QString::fromUtf8(nameFile.readLine()).trimmed();
    if (calendar.title.isEmpty())
        calendar.title = QFileInfo(canonicalFolder).fileName();
    return calendar;
}

QStringList icsFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList out;
    for (const QString& name :
         dir.entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::Readable, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

} // namespace

/// Parsed files by path, each with the time and size it was parsed at. libical's reads move a
/// component's iterators, so each file is used by one thread at a time, under its own lock.
struct EventStore::ParsedFiles
{
    struct File
    {
        explicit File(ICalendarFile parsed) : file(std::move(parsed)) {}
        std::mutex mutex;
        ICalendarFile file;
    };
    struct Entry
    {
        QDateTime modified;
        qint64 size = 0;
        std::shared_ptr<File> file;
    };

    /// The parsed file, from the cache while the file is unchanged; null when unreadable.
    std::shared_ptr<File> get(const QString& path)
    {
        const QFileInfo info(path);
        const QDateTime modified = info.lastModified();
        const qint64 size = info.size();
        {
            std::lock_guard lock(mutex);
            const auto it = files.constFind(path);
            if (it != files.cend() && it->modified == modified && it->size == size)
                return it->file;
        }
        std::shared_ptr<File> file;
        if (auto loaded = ICalendarFile::load(path))
            file = std::make_shared<File>(std::move(*loaded));
        std::lock_guard lock(mutex);
        files.insert(path, Entry{modified, size, file});
        return file;
    }

    void clear()
    {
        std::lock_guard lock(mutex);
        files.clear();
    }

    std::mutex mutex;
    QHash<QString, Entry> files;
};

EventStore::EventStore(UserDefaults& defaults, const Clock& clock, QStringList calendarRoots)
    : m_defaults(defaults), m_clock(clock), m_roots(std::move(calendarRoots)),
      m_parsed(std::make_shared<ParsedFiles>())
{}

QString EventStore::defaultCalendarRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/calendars");
}

EventStore::AuthorizationStatus EventStore::authorizationStatus(EntityType type) const
{
    const auto raw = m_defaults.integer(accessKey(type));
    return raw ? static_cast<AuthorizationStatus>(*raw) : AuthorizationStatus::NotDetermined;
}

void EventStore::setAuthorizationStatus(EntityType type, AuthorizationStatus status)
{
    m_defaults.setInteger(accessKey(type), static_cast<qint64>(status));
}

void EventStore::setAccessPrompt(AccessPrompt prompt)
{
    m_prompt = std::move(prompt);
}

QCoro::Task<EventStore::AccessResult> EventStore::requestFullAccess(EntityType type)
{
    const AuthorizationStatus current = authorizationStatus(type);
    if (current != AuthorizationStatus::NotDetermined)
        co_return AccessResult{current == AuthorizationStatus::FullAccess, std::nullopt};
    if (!m_prompt)
        co_return AccessResult{false, QStringLiteral("Access cannot be requested right now.")};
    bool granted = false;
    try {
        granted = co_await m_prompt(type);
    } catch (const std::exception& e) {
        co_return AccessResult{false, QString::fromUtf8(e.what())};
    }
    setAuthorizationStatus(type,
                           granted ? AuthorizationStatus::FullAccess : AuthorizationStatus::Denied);
    co_return AccessResult{granted, std::nullopt};
}

QStringList EventStore::stringList(const QString& key) const
{
    QStringList out;
    const auto stored = m_defaults.string(key);
    if (!stored)
        return out;
    for (const QJsonValue& v : QJsonDocument::fromJson(stored->toUtf8()).array()) {
        if (v.isString() && !v.toString().isEmpty())
            out.append(v.toString());
    }
    return out;
}

void EventStore::setStringList(const QString& key, const QStringList& values)
{
    m_defaults.setString(
        key, QString::fromUtf8(
                 QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact)));
}

QStringList EventStore::calendarFolders() const
{
    return stringList(kFoldersKey);
}

void EventStore::setCalendarFolders(const QStringList& folders)
{
    setStringList(kFoldersKey, folders);
}

QStringList EventStore::ownAddresses() const
{
    return stringList(kOwnAddressesKey);
}

void EventStore::setOwnAddresses(const QStringList& addresses)
{
    setStringList(kOwnAddressesKey, addresses);
}

void EventStore::setAccountAddresses(const QStringList& addresses)
{
    std::lock_guard lock(m_accountAddressesMutex);
    m_accountAddresses = addresses;
}

EventStore::Query EventStore::query(bool withAddresses) const
{
    Query q{m_roots, calendarFolders(), {}, m_clock.timeZone(), m_parsed};
    if (withAddresses) {
        q.ownAddresses = ownAddresses();
        std::lock_guard lock(m_accountAddressesMutex);
        q.ownAddresses += m_accountAddresses;
    }
    return q;
}

QList<LocalCalendar> EventStore::calendars() const
{
    return calendarsOf(query(false));
}

QList<LocalCalendar> EventStore::calendarsOf(const Query& query)
{
    QStringList folders;
    for (const QString& root : query.roots) {
        QDir dir(root);
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            folders.append(dir.filePath(name));
    }
    folders.append(query.folders);
    QList<LocalCalendar> out;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isDir() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        out.append(calendarAt(canonical));
    }
    return out;
}

bool EventStore::hasFullAccess(EntityType type) const
{
    return authorizationStatus(type) == AuthorizationStatus::FullAccess;
}

QCoro::Task<QList<LocalEvent>> EventStore::eventsInBackground(QDateTime start, QDateTime end) const
{
    if (!hasFullAccess(EntityType::Event))
        co_return QList<LocalEvent>{};
    // A named future: g++ 12 destroys temporaries of a co_await expression twice.
    QFuture<QList<LocalEvent>> parsed =
        QtConcurrent::run([q = query(true), start, end] { return eventsOf(q, start, end); });
    co_return co_await parsed;
}

QList<LocalEvent> EventStore::eventsOf(const Query& query, const QDateTime& start,
                                       const QDateTime& end)
{
    QList<LocalEvent> out;
    for (const LocalCalendar& calendar : calendarsOf(query)) {
        const ICalendarFile::Context context{calendar, query.zone, query.ownAddresses};
        for (const QString& path : icsFiles(calendar.folder)) {
            if (const auto parsed = query.parsed->get(path)) {
                std::lock_guard lock(parsed->mutex);
                out.append(parsed->file.events(context, start, end));
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const LocalEvent& a, const LocalEvent& b) { return a.start < b.start; });
    return out;
}

void EventStore::visitRemindersOf(const Query& query, const ReminderVisitor& visit)
{
    for (const LocalCalendar& calendar : calendarsOf(query)) {
        const ICalendarFile::Context context{calendar, query.zone, {}};
        for (const QString& path : icsFiles(calendar.folder)) {
            const auto parsed = query.parsed->get(path);
            if (!parsed)
                continue;
            std::lock_guard lock(parsed->mutex);
            for (const LocalReminder& r : parsed->file.reminders(context)) {
                if (visit(parsed->file, r))
                    return;
            }
        }
    }
}

QCoro::Task<QList<LocalReminder>> EventStore::incompleteRemindersInBackground() const
{
    if (!hasFullAccess(EntityType::Reminder))
        co_return QList<LocalReminder>{};
    QFuture<QList<LocalReminder>> parsed =
        QtConcurrent::run([q = query(false)] { return incompleteRemindersOf(q); });
    co_return co_await parsed;
}

QList<LocalReminder> EventStore::incompleteRemindersOf(const Query& query)
{
    QList<LocalReminder> out;
    visitRemindersOf(query, [&](ICalendarFile&, const LocalReminder& r) {
        if (!r.isCompleted)
            out.append(r);
        return false;
    });
    return out;
}

std::optional<LocalReminder> EventStore::reminder(const QString& identifier) const
{
    std::optional<LocalReminder> found;
    if (!hasFullAccess(EntityType::Reminder))
        return found;
    visitRemindersOf(query(false), [&](ICalendarFile&, const LocalReminder& r) {
        if (r.identifier == identifier)
            found = r;
        return found.has_value();
    });
    return found;
}

bool EventStore::markCompleted(const QString& identifier, const QDateTime& when, QString* error)
{
    if (!hasFullAccess(EntityType::Reminder)) {
        *error = QStringLiteral("Ovra has no access to reminders.");
        return false;
    }
    std::optional<bool> written;
    visitRemindersOf(query(false), [&](ICalendarFile& file, const LocalReminder& r) {
        if (r.identifier == identifier)
            written = file.markCompleted(identifier, when, error);
        return written.has_value();
    });
    if (!written)
        *error = QStringLiteral("The reminder no longer exists.");
    // The changed file may not have been written: it is read afresh next time.
    if (written)
        m_parsed->clear();
    return written.value_or(false);
}

} // namespace ovra
