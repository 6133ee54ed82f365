#include "ConnectionCallbackResult.h"

#include <QUrlQuery>

namespace ovra {
namespace {

std::optional<QString> firstValue(const QUrlQuery& query, const QString& key)
{
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == key)
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    return std::nullopt;
}

} // namespace

ConnectionCallbackResult ConnectionCallbackResult::fromUrl(const QUrl& url, const QString& idKey,
                                                           const QString& nameKey)
{
    const QUrlQuery query(url);
    ConnectionCallbackResult result;
    if (const auto status = firstValue(query, QStringLiteral("status")))
        result.status = *status;
    result.id = firstValue(query, idKey);
    result.name = firstValue(query, nameKey);
    result.error = firstValue(query, QStringLiteral("reason"));
    result.errorDetails = firstValue(query, QStringLiteral("details"));
    return result;
}

} // namespace ovra
