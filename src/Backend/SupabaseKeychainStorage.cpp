#include "SupabaseKeychainStorage.h"

#include "Keychain.h"

namespace ovra {

SupabaseKeychainStorage::SupabaseKeychainStorage(Keychain& keychain, QString service)
    : m_keychain(keychain), m_service(std::move(service))
{}

void SupabaseKeychainStorage::save(const QString& key, const QByteArray& data)
{
    m_keychain.save(m_service, key, data);
}

std::optional<QByteArray> SupabaseKeychainStorage::load(const QString& key)
{
    return m_keychain.load(m_service, key);
}

void SupabaseKeychainStorage::remove(const QString& key)
{
    m_keychain.remove(m_service, key);
}

} // namespace ovra
