#pragma once

#include "Error.h"

namespace ovra {

/// A Notion reply that is not a success, or a page that cannot be marked done.
class NotionAPIError : public Error
{
public:
    enum class Case
    {
        invalidURL,
        invalidResponse,
        unauthorized,
        forbidden,
        notFound,
        rateLimited,
        serverError,
        noStatusProperty,
        unsupportedPropertyType,
    };

    static NotionAPIError of(Case c);
    static NotionAPIError serverError(int status);
    static NotionAPIError unsupportedPropertyType(const QString& type);
    /// 401, 403, 404 and 429 by their cases; any other status outside 2xx as serverError.
    static NotionAPIError fromStatus(int status);

    Case errorCase() const { return m_case; }
    /// "Server error: 500", "Unauthorized - token may be expired", ...
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    NotionAPIError(Case c, const QString& text);

    Case m_case;
};

} // namespace ovra
