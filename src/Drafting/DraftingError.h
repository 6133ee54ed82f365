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
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    DraftingError(Case c, ErrorKind kind, const QString& message);

    Case m_case;
};

} // namespace ovra
