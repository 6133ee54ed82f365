#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// One conversation of `conversations.list`: a channel, a direct or a group-direct one.
struct SlackConversation
{
    QString id;
    std::optional<QString> name;
    std::optional<bool> isIm;
    std::optional<bool> isMpim;
    std::optional<bool> isPrivate;
    std::optional<bool> isMember;

    /// Throws DecodeError.
    static SlackConversation fromJson(const QJsonObject& o);
};

} // namespace ovra
