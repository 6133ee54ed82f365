#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

struct ChatUser
{
    std::optional<QString> id;
    std::optional<QString> displayName;

    static ChatUser fromJson(const QJsonObject& o);
};

struct ChatMessageFrom
{
    std::optional<ChatUser> user;

    static ChatMessageFrom fromJson(const QJsonObject& o);
};

struct MSMessageBody
{
    std::optional<QString> contentType;
    std::optional<QString> content;

    static MSMessageBody fromJson(const QJsonObject& o);
};

/// The last message of a chat, as the chat list expands it.
struct MSChatMessagePreview
{
    std::optional<QString> id;
    std::optional<QDateTime> createdDateTime;
    std::optional<MSMessageBody> body;
    std::optional<ChatMessageFrom> from;
    /// "message", or "systemEventMessage" for an event such as a member added.
    std::optional<QString> messageType;

    /// An event of the chat that Teams writes itself, not a message anyone wrote.
    bool isSystemEvent() const;
    /// The body as plain text: an HTML body without its markup.
    QString text() const;

    static MSChatMessagePreview fromJson(const QJsonObject& o);
};

/// One Teams chat.
struct MSTeamsChat
{
    QString id;
    std::optional<QString> topic;
    /// "oneOnOne", "group", "meeting", ...
    std::optional<QString> chatType;
    std::optional<QDateTime> createdDateTime;
    std::optional<QDateTime> lastUpdatedDateTime;
    std::optional<MSChatMessagePreview> lastMessagePreview;
    std::optional<QString> webUrl;

    /// Throws DecodeError.
    static MSTeamsChat fromJson(const QJsonObject& o);
};

} // namespace ovra
