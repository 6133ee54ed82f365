#include "CachedDraft.h"

#include "Json.h"

namespace ovra {

QJsonObject CachedDraft::toJson() const
{
    QJsonObject o{{QStringLiteral("to"), to},
                  {QStringLiteral("subject"), subject},
                  {QStringLiteral("body"), body}};
    json::putOptional(o, QStringLiteral("cc"), cc);
    return o;
}

CachedDraft CachedDraft::fromJson(const QJsonObject& object)
{
    CachedDraft draft;
    draft.to = json::requireString(object, QStringLiteral("to"));
    draft.cc = json::optionalString(object, QStringLiteral("cc"));
    draft.subject = json::requireString(object, QStringLiteral("subject"));
    draft.body = json::requireString(object, QStringLiteral("body"));
    return draft;
}

} // namespace ovra
