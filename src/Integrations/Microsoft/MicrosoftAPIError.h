#pragma once

#include "Error.h"

namespace ovra {

/// A Graph reply that is not a success, by its HTTP status.
class MicrosoftAPIError : public Error
{
public:
    enum class Case
    {
        serverError,
        invalidURL,
        invalidResponse,
        unauthorized,
        forbidden,
        notFound,
        rateLimited,
    };

    static MicrosoftAPIError of(Case c);
    static MicrosoftAPIError serverError(int status);
    /// 401, 403, 404 and 429 by their cases; any other status outside 2xx as serverError.
    static MicrosoftAPIError fromStatus(int status);

    Case errorCase() const { return m_case; }
    /// The HTTP status of serverError, 0 otherwise.
    int status() const { return m_status; }
    /// "Server error: 500", "Unauthorized - token may be expired", ...
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    MicrosoftAPIError(Case c, int status, const QString& text);

    Case m_case;
    int m_status;
};

} // namespace ovra
