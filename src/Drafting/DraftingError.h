#pragma once

#include "Error.h"

namespace ovra {

/// Why a reply could not be written; what() is the text the composer shows.
class DraftingError : public Error
{
public:
    enum class Case
    {
        apiError,
        aiNotConfigured,
        invalidAPIKey,
        networkError,
        invalidResponse,
    };

    static DraftingError apiError(int status);
    static DraftingError aiNotConfigured();
    static DraftingError invalidAPIKey();
    static DraftingError networkError();
    static DraftingError invalidResponse();

    Case errorCase() const { return m_case; }
    /// The HTTP status of apiError, else 0.
    int status() const { return m_status; }
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    DraftingError(Case c, ErrorKind kind, const QString& message, int status = 0);

    Case m_case;
    int m_status;
};

} // namespace ovra
