#include "SignalSourceError.h"

namespace ovra {

namespace {

ErrorKind errorKindFor(SignalSourceError::Kind kind)
{
    using Kind = SignalSourceError::Kind;
    switch (kind) {
    case Kind::notConnected:
        return ErrorKind::Invalid;
    case Kind::authExpired:
        return ErrorKind::Auth;
    case Kind::networkError:
    case Kind::rateLimited:
        return ErrorKind::Network;
    case Kind::unknown:
        break;
    }
    return ErrorKind::Internal;
}

QString describe(SignalSourceError::Kind kind, const QString& detail)
{
    using Kind = SignalSourceError::Kind;
    switch (kind) {
    case Kind::notConnected:
        return QStringLiteral("Source not connected");
    case Kind::authExpired:
        return QStringLiteral("Authorization expired");
    case Kind::networkError:
        return QStringLiteral("Network error: ") + detail;
    case Kind::rateLimited:
        return QStringLiteral("Rate limited");
    case Kind::unknown:
        return detail;
    }
    Q_UNREACHABLE();
}

} // namespace

SignalSourceError::SignalSourceError(Kind kind, QString detail)
    : Error(errorKindFor(kind), describe(kind, detail)), m_kind(kind), m_detail(std::move(detail))
{}

QString SignalSourceError::errorDescription() const
{
    return QString::fromUtf8(what());
}

} // namespace ovra
