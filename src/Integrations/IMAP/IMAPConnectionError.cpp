#include "IMAPConnectionError.h"

namespace ovra {

namespace {

ErrorKind errorKindFor(IMAPConnectionError::Kind kind)
{
    using Kind = IMAPConnectionError::Kind;
    switch (kind) {
    case Kind::authenticationFailed:
        return ErrorKind::Auth;
    case Kind::timeout:
        return ErrorKind::Timeout;
    case Kind::connectionFailed:
    case Kind::certificateError:
    case Kind::hostNotFound:
    case Kind::networkUnavailable:
        return ErrorKind::Network;
    case Kind::unknown:
        break;
    }
    return ErrorKind::Internal;
}

QString describe(IMAPConnectionError::Kind kind, const QString& message)
{
    using Kind = IMAPConnectionError::Kind;
    switch (kind) {
    case Kind::authenticationFailed:
        return QStringLiteral("Incorrect password or app password");
    case Kind::connectionFailed:
        return QStringLiteral("Couldn't connect to email server: ") + message;
    case Kind::certificateError:
        return QStringLiteral("Security certificate issue");
    case Kind::unknown:
        return QStringLiteral("Unexpected error: ") + message;
    case Kind::timeout:
        return QStringLiteral("Connection timed out");
    case Kind::hostNotFound:
        return QStringLiteral("Email server not found");
    case Kind::networkUnavailable:
        return QStringLiteral("No internet connection");
    }
    return {};
}

} // namespace

IMAPConnectionError::IMAPConnectionError(Kind kind, QString message)
    : Error(errorKindFor(kind), describe(kind, message)), m_kind(kind),
      m_message(std::move(message))
{}

IMAPConnectionError IMAPConnectionError::authenticationFailed(const QString& message)
{
    return {Kind::authenticationFailed, message};
}

IMAPConnectionError IMAPConnectionError::connectionFailed(const QString& message)
{
    return {Kind::connectionFailed, message};
}

IMAPConnectionError IMAPConnectionError::certificateError(const QString& message)
{
    return {Kind::certificateError, message};
}

IMAPConnectionError IMAPConnectionError::unknown(const QString& underlying)
{
    return {Kind::unknown, underlying};
}

IMAPConnectionError IMAPConnectionError::timeout()
{
    return {Kind::timeout, {}};
}

IMAPConnectionError IMAPConnectionError::hostNotFound()
{
    return {Kind::hostNotFound, {}};
}

IMAPConnectionError IMAPConnectionError::networkUnavailable()
{
    return {Kind::networkUnavailable, {}};
}

QString IMAPConnectionError::errorDescription() const
{
    return QString::fromUtf8(what());
}

QString IMAPConnectionError::debugText() const
{
    static const char* names[] = {
        "authenticationFailed", "connectionFailed",  "certificateError", "unknown", "timeout",
        "hostNotFound",         "networkUnavailable"};
    const QString name = QString::fromLatin1(names[int(m_kind)]);
    if (m_kind == Kind::timeout || m_kind == Kind::hostNotFound ||
        m_kind == Kind::networkUnavailable)
        return name;
    return name + QStringLiteral("(\"") + m_message + QStringLiteral("\")");
}

QString IMAPConnectionError::analyticsKind() const
{
    static const char* kinds[] = {
        "auth_failed", "connection_failed", "certificate_error",  "unknown",
        "timeout",     "host_not_found",    "network_unavailable"};
    return QString::fromLatin1(kinds[int(m_kind)]);
}

} // namespace ovra
