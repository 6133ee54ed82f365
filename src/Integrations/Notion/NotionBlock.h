#pragma once

#include "NotionPage.h"

namespace ovra {

/// The content of a text-like block (a to-do's `checked` is kept too).
struct NotionBlockText
{
    std::optional<QList<NotionRichText>> richText;
    std::optional<bool> checked;

    static NotionBlockText fromJson(const QJsonObject& o);
    friend bool operator==(const NotionBlockText&, const NotionBlockText&) = default;
};
using NotionToDoBlock = NotionBlockText;

/// One child block of a page.
struct NotionBlock
{
    QString id;
    QString type;
    std::optional<NotionBlockText> paragraph;
    std::optional<NotionBlockText> heading1;
    std::optional<NotionBlockText> heading2;
    std::optional<NotionBlockText> heading3;
    std::optional<NotionBlockText> bulletedListItem;
    std::optional<NotionBlockText> numberedListItem;
    std::optional<NotionToDoBlock> toDo;
    std::optional<NotionBlockText> callout;
    std::optional<NotionBlockText> quote;

    static NotionBlock fromJson(const QJsonObject& o);
    /// The plain text of a text-like block by its type; none for any other type.
    std::optional<QString> text() const;
    friend bool operator==(const NotionBlock&, const NotionBlock&) = default;
};

} // namespace ovra
