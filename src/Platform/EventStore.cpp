#include "EventStore.h"

#include "Clock.h"
#include "ICalendarFile.h"
#include "UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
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

EventStore::EventStore(UserDefaults& defaults, const Clock& clock, QStringList calendarRoots)
    : m_defaults(defaults), m_clock(clock), m_roots(std::move(calendarRoots))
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

QList<LocalCalendar> EventStore::calendars() const
{
    QStringList folders;
    for (const QString& root : m_roots) {
        QDir dir(root);
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            folders.append(dir.filePath(name));
    }
    folders.append(calendarFolders());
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

QList<LocalEvent> EventStore::events(const QDateTime& start, const QDateTime& end) const
{
    QList<LocalEvent> out;
    if (!hasFullAccess(EntityType::Event))
        return out;
    QStringList own = ownAddresses();
    {
        std::lock_guard lock(m_accountAddressesMutex);
        own += m_accountAddresses;
    }
    for (const LocalCalendar& calendar : calendars()) {
        const ICalendarFile::Context context{calendar, m_clock.timeZone(), own};
        for (const QString& path : icsFiles(calendar.folder)) {
            if (const auto file = parsed(path))
                out.append(file->events(context, start, end));
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const LocalEvent& a, const LocalEvent& b) { return a.start < b.start; });
    return out;
}

void EventStore::visitReminders(
    const std::function<bool(ICalendarFile&, const LocalReminder&)>& visit) const
{
    for (const LocalCalendar& calendar : calendars()) {
        const ICalendarFile::Context context{calendar, m_clock.timeZone(), {}};
        for (const QString& path : icsFiles(calendar.folder)) {
            const std::shared_ptr<ICalendarFile> file = parsed(path);
            if (!file)
                continue;
            for (const LocalReminder& r : file->reminders(context)) {
                if (visit(*file, r))
                    return;
            }
        }
    }
}

QList<LocalReminder> EventStore::incompleteReminders() const
{
    QList<LocalReminder> out;
    if (!hasFullAccess(EntityType::Reminder))
        return out;
    visitReminders([&](ICalendarFile&, const LocalReminder& r) {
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
    visitReminders([&](ICalendarFile&, const LocalReminder& r) {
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
    visitReminders([&](ICalendarFile& file, const LocalReminder& r) {
        if (r.identifier == identifier)
            written = file.markCompleted(identifier, when, error);
        return written.has_value();
    });
    if (!written)
        *error = QStringLiteral("The reminder no longer exists.");
    // The changed file may not have been written: it is read afresh next time.
    if (written) {
        std::lock_guard lock(m_parsedMutex);
        m_parsed.clear();
    }
    return written.value_or(false);
}

std::shared_ptr<ICalendarFile> EventStore::parsed(const QString& path) const
{
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    {
        std::lock_guard lock(m_parsedMutex);
        const auto it = m_parsed.constFind(path);
        if (it != m_parsed.cend() && it->modified == modified && it->size == size)
            return it->file;
    }
    std::shared_ptr<ICalendarFile> file;
    if (auto loaded = ICalendarFile::load(path))
        file = std::make_shared<ICalendarFile>(std::move(*loaded));
    std::lock_guard lock(m_parsedMutex);
    m_parsed.insert(path, ParsedFile{modified, size, file});
    return file;
}

} // namespace ovra
