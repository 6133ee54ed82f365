#pragma once

#include "Error.h"

namespace ovra {

/// A task service's reply that is not a success (Linear, Todoist, TickTick).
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
    };

    static ServiceAPIError of(Case c);
    /// "Server error: 500".
    static ServiceAPIError serverError(int status);
    /// "GraphQL error: <message>".
    static ServiceAPIError graphqlError(const QString& message);
    /// "Failed to update <thing>" ("task", "issue").
    static ServiceAPIError updateFailed(const QString& thing);
    /// 401, 403, 404 and 429 by their cases; any other status as serverError.
    static ServiceAPIError fromStatus(int status);

    Case errorCase() const { return m_case; }
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    ServiceAPIError(Case c, const QString& text);

    Case m_case;
};

} // namespace ovra
