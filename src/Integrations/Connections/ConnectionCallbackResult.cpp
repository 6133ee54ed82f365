#include "ConnectionCallbackResult.h"

#include <QUrlQuery>
#include <functional>

namespace ovra {
namespace {

using Lookup = std::function<std::optional<QString>(const QString& key)>;

std::optional<QString> present(const QString& value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

std::optional<QString> firstValue(const QUrlQuery& query, const QString& key)
{
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == key)
            return present(value);
    }
    return std::nullopt;
}

ConnectionCallbackResult read(const Lookup& value, const QString& idKey, const QString& nameKey)
{
    ConnectionCallbackResult result;
    if (const auto status = value(QStringLiteral("status")))
        result.status = *status;
    result.id = value(idKey);
    result.name = value(nameKey);
    result.error = value(QStringLiteral("reason"));
    result.errorDetails = value(QStringLiteral("details"));
    return result;
}

} // namespace

ConnectionCallbackResult ConnectionCallbackResult::fromUrl(const QUrl& url, const QString& idKey,
                                                           const QString& nameKey)
{
    const QUrlQuery query(url);
    return read([&](const QString& key) { return firstValue(query, key); }, idKey, nameKey);
}

ConnectionCallbackResult ConnectionCallbackResult::fromItems(const QJsonObject& items,
                                                             const QString& idKey,
                                                             const QString& nameKey)
{
    return read([&](const QString& key) { return present(items.value(key).toString()); }, idKey,
                nameKey);
}

} // namespace ovra
