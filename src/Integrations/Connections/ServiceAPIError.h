#pragma once

#include "Error.h"

namespace ovra {

/// A connected service's reply that is not a success, or a Notion page that cannot be marked
/// done.
class ServiceAPIError : public Error
{
public:
    enum class Case
    {
        serverError,
        graphqlError,
        invalidURL,
        invalidResponse,
        unauthorized,
        forbidden,
        notFound,
        rateLimited,
        updateFailed,
        noStatusProperty,
        unsupportedPropertyType,
        noDoneOption,
    };

    static ServiceAPIError of(Case c);
    /// "Server error: 500".
    static ServiceAPIError serverError(int status);
    /// "GraphQL error: <message>".
    static ServiceAPIError graphqlError(const QString& message);
    /// "Failed to update <thing>" ("task", "issue").
    static ServiceAPIError updateFailed(const QString& thing);
    /// "Unsupported property type: <type>".
    static ServiceAPIError unsupportedPropertyType(const QString& type);
    /// A status column whose done option cannot be found; `text` says why.
    static ServiceAPIError noDoneOption(const QString& text);
    /// 401, 403, 404 and 429 by their cases; any other status as serverError.
    static ServiceAPIError fromStatus(int status);

    /// The same failure, its text after `context`: "<context>: Access forbidden".
    ServiceAPIError within(const QString& context) const;

    Case errorCase() const { return m_case; }
    /// "Server error: 500", "Unauthorized - token may be expired", ...
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    ServiceAPIError(Case c, const QString& text);

    Case m_case;
};

} // namespace ovra
