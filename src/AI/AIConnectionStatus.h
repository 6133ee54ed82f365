#pragma once

#include <QString>

namespace ovra {

/// Answer of the AI connection check, as the settings view shows it.
struct AIConnectionStatus
{
    enum class Kind
    {
        connected,
        invalidKey,
        rateLimited,
        notConfigured,
        networkError,
    };

    Kind kind = Kind::notConfigured;
    /// Only for networkError.
    QString message;

    static AIConnectionStatus networkError(const QString& message)
    {
        return {Kind::networkError, message};
    }

    QString displayText() const;

    bool operator==(const AIConnectionStatus& other) const
    {
        return kind == other.kind && (kind != Kind::networkError || message == other.message);
    }
};

} // namespace ovra
