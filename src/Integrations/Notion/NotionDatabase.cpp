#include "NotionDatabase.h"

#include "NotionReply.h"
#include "ServiceReply.h"

namespace ovra {

NotionDatabase NotionDatabase::fromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("id")),
            notionReply::optionalTime(o, QStringLiteral("created_time")),
            notionReply::optionalTime(o, QStringLiteral("last_edited_time")),
            serviceReply::optionalList<NotionRichText>(o, QStringLiteral("title"),
                                                       &NotionRichText::fromJson)};
}

QString NotionDatabase::displayName() const
{
    if (titleArray && !titleArray->isEmpty() && titleArray->first().plainText)
        return *titleArray->first().plainText;
    return QStringLiteral("Untitled");
}

} // namespace ovra
