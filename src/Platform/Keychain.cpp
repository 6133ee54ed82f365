#include "Keychain.h"

namespace ovra {

KeychainError::KeychainError(const QString& message) : Error(ErrorKind::Storage, message) {}

QCoro::Task<> Keychain::saveAsync(QString service, QString account, QByteArray data)
{
    save(service, account, data);
    co_return;
}

QCoro::Task<std::optional<QByteArray>> Keychain::loadAsync(QString service, QString account)
{
    co_return load(service, account);
}

QCoro::Task<> Keychain::removeAsync(QString service, QString account)
{
    remove(service, account);
    co_return;
}

QCoro::Task<> Keychain::removeAllAsync(QString service)
{
    removeAll(service);
    co_return;
}

} // namespace ovra
