#include "IMAPKeychainError.h"

namespace ovra {

IMAPKeychainError::IMAPKeychainError(Kind kind, int status) : m_kind(kind), m_status(status)
{
    m_what = errorDescription().toStdString();
}

QString IMAPKeychainError::errorDescription() const
{
    switch (m_kind) {
    case Kind::saveFailed:
        return QStringLiteral("Failed to save password to Keychain (status: %1)").arg(m_status);
    case Kind::loadFailed:
        return QStringLiteral("Failed to load password from Keychain (status: %1)").arg(m_status);
    case Kind::notFound:
        return QStringLiteral("Password not found in Keychain");
    case Kind::encodingFailed:
        return QStringLiteral("Failed to encode password");
    case Kind::decodingFailed:
        return QStringLiteral("Failed to decode password");
    }
    return {};
}

} // namespace ovra
