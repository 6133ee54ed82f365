#pragma once

#include "Error.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace ovra {

/// What the AI proxy client throws. what() is the user-facing description.
class AIServiceError : public Error
{
public:
    enum class Kind
    {
        rateLimited,
        networkError,
        parsingFailed,
        notConfigured,
        invalidAPIKey,
        timeout,
        invalidResponse,
        quotaExceeded,
        dailyLimitReached,
        cancelled,
    };

    static AIServiceError rateLimited(std::optional<qint64> retryAfter);
    /// `underlying` is the description of the error behind it.
    static AIServiceError networkError(const QString& underlying, int code = 0);
    static AIServiceError parsingFailed(const QString& raw);
    static AIServiceError simple(Kind kind);

    Kind kind() const { return m_kind; }
    std::optional<qint64> retryAfter() const { return m_retryAfter; }
    /// The status code of a networkError made from an HTTP answer, else 0.
    int code() const { return m_code; }
    QString underlying() const { return m_underlying; }
    /// The answer's content as received, for parsingFailed.
    QString raw() const { return m_raw; }
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    AIServiceError(Kind kind, const QString& description);

    Kind m_kind;
    std::optional<qint64> m_retryAfter;
    int m_code = 0;
    QString m_underlying;
    QString m_raw;
};

} // namespace ovra
