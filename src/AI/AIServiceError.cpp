#include "AIServiceError.h"

namespace ovra {

namespace {

ErrorKind errorKindFor(AIServiceError::Kind kind)
{
    using Kind = AIServiceError::Kind;
    switch (kind) {
    case Kind::rateLimited:
    case Kind::networkError:
        return ErrorKind::Network;
    case Kind::parsingFailed:
    case Kind::invalidResponse:
        return ErrorKind::Decode;
    case Kind::invalidAPIKey:
        return ErrorKind::Auth;
    case Kind::timeout:
        return ErrorKind::Timeout;
    case Kind::cancelled:
        return ErrorKind::Cancelled;
    case Kind::notConfigured:
    case Kind::quotaExceeded:
    case Kind::dailyLimitReached:
        return ErrorKind::Invalid;
    }
    return ErrorKind::Internal;
}

} // namespace

AIServiceError::AIServiceError(Kind kind, const QString& description)
    : Error(errorKindFor(kind), description), m_kind(kind)
{}

AIServiceError AIServiceError::rateLimited(std::optional<qint64> retryAfter)
{
    AIServiceError e(Kind::rateLimited,
                     retryAfter
                         ? QStringLiteral("Rate limited. Retry in %1 seconds.").arg(*retryAfter)
                         : QStringLiteral("Rate limited. Please try again later."));
    e.m_retryAfter = retryAfter;
    return e;
}

AIServiceError AIServiceError::networkError(const QString& underlying, int code)
{
    AIServiceError e(Kind::networkError, QStringLiteral("Network error: ") + underlying);
    e.m_underlying = underlying;
    e.m_code = code;
    return e;
}

AIServiceError AIServiceError::parsingFailed(const QString& raw)
{
    AIServiceError e(Kind::parsingFailed, QStringLiteral("Failed to parse AI response."));
    e.m_raw = raw;
    return e;
}

AIServiceError AIServiceError::simple(Kind kind)
{
    switch (kind) {
    case Kind::notConfigured:
        return {kind, QStringLiteral("OpenAI API key not configured. Add it in Settings.")};
    case Kind::invalidAPIKey:
        return {kind, QStringLiteral("Invalid API key. Please check your key in Settings.")};
    case Kind::timeout:
        return {kind, QStringLiteral("Request timed out. Please try again.")};
    case Kind::invalidResponse:
        return {kind, QStringLiteral("Invalid response from AI service.")};
    case Kind::quotaExceeded:
        return {kind, QStringLiteral("API quota exceeded. Check your OpenAI billing.")};
    case Kind::dailyLimitReached:
        return {kind, QStringLiteral("Daily summary limit reached. Resets tomorrow.")};
    case Kind::cancelled:
        return {kind, QStringLiteral("Request was cancelled.")};
    case Kind::rateLimited:
        return rateLimited(std::nullopt);
    case Kind::networkError:
    case Kind::parsingFailed:
        break;
    }
    return {kind, QString()};
}

} // namespace ovra
