#pragma once

#include "MailAccountType.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// One inbox message of the local Mail database: subject and sender only, never the body.
struct LocalMailMessage
{
    QString id;
    std::optional<QString> messageId;
    QString subject;
    std::optional<QString> snippet;
    QString senderHash;
    QString senderDisplay;
    QString senderAddress;
    QDateTime timestamp;
    std::optional<QString> conversationId;
    QString mailboxUrl;
    bool isRead = false;
    bool isFlagged = false;
    MailAccountType accountType = MailAccountType::unknown;

    QJsonObject toJson() const;
    /// Throws DecodeError on a missing required field.
    static LocalMailMessage fromJson(const QJsonObject& object);
    friend bool operator==(const LocalMailMessage&, const LocalMailMessage&) = default;
};

} // namespace ovra
