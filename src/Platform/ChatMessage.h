#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace ovra {

/// One message of a chat-completions request.
struct ChatMessage
{
    /// "system" or "user".
    QString role;
    QString content;

    static ChatMessage system(const QString& content)
    {
        return {QStringLiteral("system"), content};
    }
    static ChatMessage user(const QString& content) { return {QStringLiteral("user"), content}; }

    QJsonObject toJson() const
    {
        return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
    }

    bool operator==(const ChatMessage&) const = default;
};

using ChatMessages = QList<ChatMessage>;

} // namespace ovra
