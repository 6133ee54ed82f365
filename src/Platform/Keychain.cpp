#include "Keychain.h"

#include "SecretServiceKeychain.h"

namespace ovra {

KeychainError::KeychainError(const QString& message) : Error(ErrorKind::Storage, message) {}

Keychain& Keychain::shared()
{
    static SecretServiceKeychain instance;
    return instance;
}

} // namespace ovra
