#include "DraftingError.h"

namespace ovra {

DraftingError::DraftingError(Case c, ErrorKind kind, const QString& message)
    : Error(kind, message), m_case(c)
{}

DraftingError DraftingError::apiError(int status)
{
    return {Case::apiError, ErrorKind::Network,
            QStringLiteral("API error (code ") + QString::number(status) + QLatin1Char(')')};
}

DraftingError DraftingError::aiNotConfigured()
{
    return {Case::aiNotConfigured, ErrorKind::Invalid,
            QStringLiteral("AI is not configured. Add your OpenAI API key in Settings.")};
}

DraftingError DraftingError::invalidAPIKey()
{
    return {Case::invalidAPIKey, ErrorKind::Auth,
            QStringLiteral("Invalid API key. Please check your OpenAI API key.")};
}

DraftingError DraftingError::networkError()
{
    return {Case::networkError, ErrorKind::Network,
            QStringLiteral("Network error. Please check your connection.")};
}

DraftingError DraftingError::invalidResponse()
{
    return {Case::invalidResponse, ErrorKind::Decode,
            QStringLiteral("Invalid response from AI service.")};
}

} // namespace ovra
