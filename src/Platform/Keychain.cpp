#include "Keychain.h"

#include "SecretServiceKeychain.h"

namespace ovra {

KeychainError::KeychainError(const QString& message) : std::runtime_error(message.toStdString()) {}

Keychain& Keychain::shared()
{
    static SecretServiceKeychain instance;
    return instance;
}

} // namespace ovra
