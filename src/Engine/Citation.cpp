#include "Citation.h"

#include "Json.h"
#include "ModelCoding.h"

#include <QHashFunctions>

namespace ovra {

QJsonObject Citation::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("source"), rawValue(source)},
        {QStringLiteral("title"), title},
    };
    json::putOptional(o, QStringLiteral("snippet"), snippet);
    return o;
}

Citation Citation::fromJson(const QJsonObject& o)
{
    Citation c;
    c.id = json::requireString(o, QStringLiteral("id"));
    c.source = coding::requireItemSource(o, QStringLiteral("source"));
    c.title = json::requireString(o, QStringLiteral("title"));
    c.snippet = json::optionalString(o, QStringLiteral("snippet"));
    return c;
}

size_t qHash(const Citation& c, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, c.id);
    seed = combine(seed, rawValue(c.source));
    seed = combine(seed, c.title);
    // A presence marker keeps an absent snippet apart from an empty one.
    seed = combine(seed, c.snippet.has_value() ? 1 : 0);
    if (c.snippet)
        seed = combine(seed, *c.snippet);
    return seed;
}

} // namespace ovra
