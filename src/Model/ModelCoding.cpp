#include "ModelCoding.h"

#include "Json.h"

namespace ovra::coding {

SignalSource requireSignalSource(const QJsonObject& o, const QString& key)
{
    const QString raw = json::requireString(o, key);
    if (const auto source = signalSourceFromRawValue(raw))
        return *source;
    throw DecodeError(key, QStringLiteral("unknown source \"%1\"").arg(raw));
}

ItemSource requireItemSource(const QJsonObject& o, const QString& key)
{
    const QString raw = json::requireString(o, key);
    if (const auto source = itemSourceFromRawValue(raw))
        return *source;
    throw DecodeError(key, QStringLiteral("unknown source \"%1\"").arg(raw));
}

QStringList requireStringList(const QJsonObject& o, const QString& key)
{
    const QJsonArray array = json::requireArray(o, key);
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!v.isString())
            throw DecodeError(key, QStringLiteral("element is not a string"));
        list.append(v.toString());
    }
    return list;
}

std::optional<QUrl> optionalUrl(const QJsonObject& o, const QString& key)
{
    const auto text = json::optionalString(o, key);
    if (!text)
        return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        throw DecodeError(key, QStringLiteral("not a URL"));
    return url;
}

QJsonArray stringArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace ovra::coding
