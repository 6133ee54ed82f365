#include "ContactResolver.h"

#include "ContactStore.h"
#include "Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("ContactResolver");

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isNumber())
            digits.append(c);
    }
    return digits;
}

/// The last 10 digits, else the last 7; none with fewer than 7.
std::optional<QString> phoneKey(const QString& digits, int length)
{
    return digits.size() >= length ? std::optional<QString>(digits.right(length)) : std::nullopt;
}

bool onGuiThread()
{
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

ContactResolver::ContactResolver(const ContactStore& store) : m_store(store) {}

ContactResolver::~ContactResolver()
{
    waitForLoad();
}

QString ContactResolver::displayName(const QString& handle)
{
    bool loadHere = false;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_cache.constFind(handle); it != m_cache.cend())
            return *it;
        if (!m_isLoaded && !m_isLoading && !onGuiThread()) {
            m_isLoading = true;
            loadHere = true;
        }
    }
    if (loadHere)
        loadContacts();
    else
        preloadContacts();
    const QString answer = lookupName(handle).value_or(handle);
    std::lock_guard lock(m_mutex);
    if (m_isLoaded)
        m_cache.insert(handle, answer);
    return answer;
}

void ContactResolver::preloadContacts()
{
    std::lock_guard lock(m_mutex);
    if (m_isLoaded || m_isLoading)
        return;
    m_isLoading = true;
    m_load = QtConcurrent::run([this] { loadContacts(); });
}

void ContactResolver::reload()
{
    waitForLoad();
    {
        std::lock_guard lock(m_mutex);
        m_isLoaded = false;
        m_cache.clear();
    }
    preloadContacts();
}

void ContactResolver::waitForLoad()
{
    QFuture<void> load;
    {
        std::lock_guard lock(m_mutex);
        load = m_load;
    }
    load.waitForFinished();
}

void ContactResolver::loadContacts()
{
    QList<LocalContact> contacts;
    try {
        contacts = m_store.enumerateContacts();
    } catch (const std::exception& e) {
        // Counted as an empty address book, so that each row read does not try again.
        std::lock_guard lock(m_mutex);
        m_phoneToName.clear();
        m_emailToName.clear();
        m_isLoaded = true;
        m_isLoading = false;
        log::info(kComponent,
                  QStringLiteral("Failed to load contacts: ") + QString::fromUtf8(e.what()));
        return;
    }
    QHash<QString, QString> phones;
    QHash<QString, QString> emails;
    for (const LocalContact& contact : contacts) {
        const QString name = contactName(contact);
        if (name.isEmpty() || name == QStringLiteral("Unknown"))
            continue;
        for (const QString& number : contact.phoneNumbers) {
            const QString digits = digitsOf(number);
            std::optional<QString> key = phoneKey(digits, 10);
            if (!key)
                key = phoneKey(digits, 7);
            if (key)
                phones.insert(*key, name);
        }
        for (const QString& address : contact.emailAddresses)
            emails.insert(address.toLower(), name);
    }
    std::lock_guard lock(m_mutex);
    m_phoneToName = std::move(phones);
    m_emailToName = std::move(emails);
    m_isLoaded = true;
    m_isLoading = false;
    log::info(kComponent, QStringLiteral("Loaded %1 phones, %2 emails")
                              .arg(m_phoneToName.size())
                              .arg(m_emailToName.size()));
}

std::optional<QString> ContactResolver::lookupName(const QString& handle) const
{
    std::lock_guard lock(m_mutex);
    const QString digits = digitsOf(handle);
    if (!digits.isEmpty() && !handle.contains(u'@')) {
        if (const auto key = phoneKey(digits, 10)) {
            if (const auto it = m_phoneToName.constFind(*key); it != m_phoneToName.cend())
                return *it;
        }
        if (const auto key = phoneKey(digits, 7)) {
            if (const auto it = m_phoneToName.constFind(*key); it != m_phoneToName.cend())
                return *it;
        }
        return std::nullopt;
    }
    if (handle.contains(u'@')) {
        if (const auto it = m_emailToName.constFind(handle.toLower()); it != m_emailToName.cend())
            return *it;
    }
    return std::nullopt;
}

QString ContactResolver::contactName(const LocalContact& contact)
{
    if (!contact.nickname.isEmpty())
        return contact.nickname;
    const QString name = (contact.givenName + u' ' + contact.familyName).trimmed();
    if (!name.isEmpty())
        return name;
    return contact.formattedName.isEmpty() ? QStringLiteral("Unknown") : contact.formattedName;
}

} // namespace ovra
