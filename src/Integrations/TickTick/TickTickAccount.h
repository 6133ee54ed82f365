#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace ovra {

/// One row of `ticktick_connections` without its token: a connected TickTick account.
struct TickTickAccount
{
    QUuid id;
    QUuid userId;
    QString tickTickUserId;
    std::optional<QString> tickTickUserName;
    std::optional<QString> tickTickUserEmail;
    std::optional<QString> tokenType;
    std::optional<QString> scope;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastSyncAt;

    /// The user's name, else the e-mail, else TickTick's user id.
    QString label() const
    {
        return tickTickUserName.value_or(tickTickUserEmail.value_or(tickTickUserId));
    }
    /// Throws DecodeError on a missing, null or mistyped required column.
    static TickTickAccount fromJson(const QJsonObject& o);

    friend bool operator==(const TickTickAccount&, const TickTickAccount&) = default;
};

} // namespace ovra
