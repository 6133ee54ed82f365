#pragma once

#include "Error.h"

#include <QString>
#include <optional>

namespace ovra {

struct HttpResult;

/// The error of the REST clients of Google's (and Slack's) web APIs.
class APIError : public Error
{
public:
    enum class Case
    {
        httpError,
        serverError,
        rateLimited,
        networkError,
        decodingError,
        invalidResponse,
        unauthorized,
    };

    /// Any status but 200 and 401. A 5xx or 429 counts as transient (ErrorKind::Network).
    static APIError httpError(int status);
    static APIError serverError(int status);
    static APIError rateLimited(std::optional<int> retryAfter);
    /// `description` is the underlying error's own text.
    static APIError networkError(const QString& description);
    static APIError decodingError(const QString& description);
    static APIError invalidResponse();
    /// Status 401: the credentials were refused.
    static APIError unauthorized();

    /// Lets only a 200 answer through: a cancelled transfer throws ErrorKind::Cancelled (its
    /// text names `api`), another transport failure networkError, 401 unauthorized, any other
    /// status httpError.
    static void requireOk(const HttpResult& result, const QString& api);

    Case errorCase() const { return m_case; }
    /// The status of httpError and serverError; 0 otherwise.
    int status() const { return m_status; }
    std::optional<int> retryAfter() const { return m_retryAfter; }
    QString errorDescription() const { return m_text; }

private:
    APIError(Case c, ErrorKind kind, QString text, int status = 0,
             std::optional<int> retryAfter = std::nullopt);

    Case m_case;
    QString m_text;
    int m_status;
    std::optional<int> m_retryAfter;
};

} // namespace ovra
