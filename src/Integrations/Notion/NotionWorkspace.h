#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace ovra {

/// One row of `notion_connections` without its token: a connected Notion workspace.
struct NotionWorkspace
{
    struct NotionOwner
    {
        struct NotionUser
        {
            struct NotionPerson
            {
                std::optional<QString> email;
                friend bool operator==(const NotionPerson&, const NotionPerson&) = default;
            };
            std::optional<QString> id;
            std::optional<QString> name;
            std::optional<QString> avatarUrl;
            std::optional<NotionPerson> person;
            friend bool operator==(const NotionUser&, const NotionUser&) = default;
        };
        std::optional<QString> type;
        /// Who authorised the connection: "me" when pages are matched to their assignee.
        std::optional<NotionUser> user;
        friend bool operator==(const NotionOwner&, const NotionOwner&) = default;
    };
    struct NotionMetadata
    {
        std::optional<QString> workspaceIcon;
        std::optional<QString> duplicatedTemplateId;
        /// As the back end wrote it; never read as a date.
        std::optional<QString> connectedAt;
        friend bool operator==(const NotionMetadata&, const NotionMetadata&) = default;
    };

    QUuid id;
    QUuid userId;
    QString notionWorkspaceId;
    std::optional<QString> notionWorkspaceName;
    std::optional<QString> notionBotId;
    std::optional<QString> tokenType;
    std::optional<NotionOwner> owner;
    std::optional<NotionMetadata> metadata;
    QDateTime createdAt;
    QDateTime updatedAt;

    /// The workspace's name, else Notion's id of it.
    QString label() const { return notionWorkspaceName.value_or(notionWorkspaceId); }
    /// Throws DecodeError on a missing, null or mistyped required column.
    static NotionWorkspace fromJson(const QJsonObject& o);

    friend bool operator==(const NotionWorkspace&, const NotionWorkspace&) = default;
};

} // namespace ovra
