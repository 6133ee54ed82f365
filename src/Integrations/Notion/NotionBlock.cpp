#include "NotionBlock.h"

#include "Json.h"
#include "ServiceReply.h"

namespace ovra {

NotionBlockText NotionBlockText::fromJson(const QJsonObject& o)
{
    return {serviceReply::optionalList<NotionRichText>(o, QStringLiteral("rich_text"),
                                                       &NotionRichText::fromJson),
            json::optionalBool(o, QStringLiteral("checked"))};
}

NotionBlock NotionBlock::fromJson(const QJsonObject& o)
{
    const auto content = [&o](const char* key) {
        return serviceReply::optionalRecord<NotionBlockText>(o, QString::fromLatin1(key),
                                                             &NotionBlockText::fromJson);
    };
    return {json::requireString(o, QStringLiteral("id")),
            json::requireString(o, QStringLiteral("type")),
            content("paragraph"),
            content("heading_1"),
            content("heading_2"),
            content("heading_3"),
            content("bulleted_list_item"),
            content("numbered_list_item"),
            content("to_do"),
            content("callout"),
            content("quote")};
}

std::optional<QString> NotionBlock::text() const
{
    const std::pair<const char*, const std::optional<NotionBlockText>*> byType[] = {
        {"paragraph", &paragraph},
        {"heading_1", &heading1},
        {"heading_2", &heading2},
        {"heading_3", &heading3},
        {"bulleted_list_item", &bulletedListItem},
        {"numbered_list_item", &numberedListItem},
        {"to_do", &toDo},
        {"callout", &callout},
        {"quote", &quote},
    };
    for (const auto& [name, content] : byType) {
        if (type != QLatin1String(name))
            continue;
        if (!*content || !(*content)->richText)
            return std::nullopt;
        return NotionRichText::join(*(*content)->richText);
    }
    return std::nullopt;
}

} // namespace ovra
