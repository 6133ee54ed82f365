#pragma once

#include "NotionPage.h"

namespace ovra {

/// A database of the workspace, as the database search lists it.
struct NotionDatabase
{
    QString id;
    std::optional<QDateTime> createdTime;
    std::optional<QDateTime> lastEditedTime;
    std::optional<QList<NotionRichText>> titleArray;

    static NotionDatabase fromJson(const QJsonObject& o);
    /// The first title piece's text; "Untitled" when there is none.
    QString displayName() const;
    friend bool operator==(const NotionDatabase&, const NotionDatabase&) = default;
};

} // namespace ovra
