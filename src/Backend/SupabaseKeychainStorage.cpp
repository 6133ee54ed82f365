#include "SupabaseKeychainStorage.h"

#include "Keychain.h"

namespace ovra {

SupabaseKeychainStorage::SupabaseKeychainStorage(Keychain& keychain, QString service)
    : m_keychain(keychain), m_service(std::move(service))
{}

QCoro::Task<> SupabaseKeychainStorage::save(QString key, QByteArray data)
{
    co_await m_keychain.saveAsync(m_service, key, data);
}

std::optional<QByteArray> SupabaseKeychainStorage::load(const QString& key)
{
    return m_keychain.load(m_service, key);
}

QCoro::Task<std::optional<QByteArray>> SupabaseKeychainStorage::loadAsync(QString key)
{
    co_return co_await m_keychain.loadAsync(m_service, key);
}

QCoro::Task<> SupabaseKeychainStorage::remove(QString key)
{
    co_await m_keychain.removeAsync(m_service, key);
}

} // namespace ovra
