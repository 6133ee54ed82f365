#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

namespace ovra {

/// Why a Slack message may need the user.
enum class SlackMentionType
{
    /// A channel message that mentions the user by id.
    directMention,
    /// A one-to-one direct message.
    dmMessage,
    /// A message in a multi-person direct conversation.
    groupDM,
    /// A channel message addressed to everybody in the channel.
    channelMention,
};

/// One message the mention scan found, with its author and link resolved.
struct SlackMentionItem
{
    /// The team id, not the local workspace id.
    QString workspaceId;
    QString workspaceName;
    QString channelId;
    /// The conversation's name; a direct conversation without one has the author's.
    std::optional<QString> channelName;
    QString messageTs;
    std::optional<QString> threadTs;
    std::optional<QUrl> permalink;
    /// "unknown" when the message names no user.
    QString authorId;
    /// "Unknown" when the author could not be looked up.
    QString authorName;
    QString text;
    QDateTime timestamp;
    SlackMentionType mentionType = SlackMentionType::dmMessage;
};

} // namespace ovra
