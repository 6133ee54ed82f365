#include "SignalSourceError.h"

namespace ovra {

SignalSourceError::SignalSourceError(Kind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(errorDescription().toUtf8())
{}

QString SignalSourceError::errorDescription() const
{
    switch (m_kind) {
    case Kind::notConnected:
        return QStringLiteral("Source not connected");
    case Kind::authExpired:
        return QStringLiteral("Authorization expired");
    case Kind::networkError:
        return QStringLiteral("Network error: ") + m_detail;
    case Kind::rateLimited:
        return QStringLiteral("Rate limited");
    case Kind::unknown:
        return m_detail;
    }
    Q_UNREACHABLE();
}

} // namespace ovra
