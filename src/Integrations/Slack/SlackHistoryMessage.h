#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// One message of `conversations.history`.
struct SlackHistoryMessage
{
    std::optional<QString> type;
    std::optional<QString> subtype;
    std::optional<QString> user;
    QString text;
    QString ts;
    std::optional<QString> threadTs;

    /// Throws DecodeError.
    static SlackHistoryMessage fromJson(const QJsonObject& o);
};

} // namespace ovra
