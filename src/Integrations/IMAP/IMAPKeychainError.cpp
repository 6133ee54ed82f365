#include "IMAPKeychainError.h"

namespace ovra {

namespace {

QString describe(IMAPKeychainError::Kind kind, int status)
{
    using Kind = IMAPKeychainError::Kind;
    switch (kind) {
    case Kind::saveFailed:
        return QStringLiteral("Failed to save password to Keychain (status: %1)").arg(status);
    case Kind::loadFailed:
        return QStringLiteral("Failed to load password from Keychain (status: %1)").arg(status);
    case Kind::notFound:
        return QStringLiteral("Password not found in Keychain");
    case Kind::encodingFailed:
        return QStringLiteral("Failed to encode password");
    case Kind::decodingFailed:
        return QStringLiteral("Failed to decode password");
    }
    return {};
}

} // namespace

IMAPKeychainError::IMAPKeychainError(Kind kind, int status)
    : Error(ErrorKind::Storage, describe(kind, status)), m_kind(kind), m_status(status)
{}

QString IMAPKeychainError::errorDescription() const
{
    return QString::fromUtf8(what());
}

} // namespace ovra
