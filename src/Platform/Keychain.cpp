#include "Keychain.h"

namespace ovra {

KeychainError::KeychainError(const QString& message) : Error(ErrorKind::Storage, message) {}

} // namespace ovra
