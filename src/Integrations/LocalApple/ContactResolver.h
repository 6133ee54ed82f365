#pragma once

#include <QFuture>
#include <QHash>
#include <QString>
#include <mutex>

namespace ovra {

class ContactStore;
struct LocalContact;

/// Names for the handles of the local message databases (phone numbers, e-mail addresses),
/// from the address book, read once per process on a worker thread. Safe from any thread.
class ContactResolver
{
public:
    explicit ContactResolver(const ContactStore& store);
    ~ContactResolver();
    ContactResolver(const ContactResolver&) = delete;
    ContactResolver& operator=(const ContactResolver&) = delete;

    /// The contact's name, or the handle itself. Off the GUI thread a first call reads the
    /// address book; on it the read starts in the background and the handle is answered.
    /// Answers given before the contacts are in are not kept, so the name shows once they are.
    QString displayName(const QString& handle);
    /// Starts reading the address book unless it is read or being read.
    void preloadContacts();
    /// Reads the address book again, forgetting earlier answers: after access is granted.
    void reload();
    /// Blocks until a read in progress has ended (tests, shutdown).
    void waitForLoad();

    /// "Nickname", else "Given Family", else "Unknown".
    static QString contactName(const LocalContact& contact);

private:
    void loadContacts();
    std::optional<QString> lookupName(const QString& handle) const;

    const ContactStore& m_store;
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_phoneToName;
    QHash<QString, QString> m_emailToName;
    QHash<QString, QString> m_cache;
    /// Also set when the read failed (no access): names stay raw until reload().
    bool m_isLoaded = false;
    bool m_isLoading = false;
    QFuture<void> m_load;
};

} // namespace ovra
