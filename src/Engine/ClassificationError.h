#pragma once

#include <QString>

namespace ovra {

/// Why the model path of the intent classifier gave no answer; never leaves the classifier.
struct ClassificationError
{
    enum class Kind
    {
        apiError,
        invalidAPIKey,
        rateLimited,
        invalidResponse,
        parsingFailed,
    };

    Kind kind = Kind::invalidResponse;
    /// HTTP status of `apiError`.
    int status = 0;

    /// "API error: 500", "Invalid API key", "Rate limited", ...
    QString description() const;
};

} // namespace ovra
