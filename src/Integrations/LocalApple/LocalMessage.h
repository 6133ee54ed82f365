#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ovra {

/// One text message of the local Messages database, with its handles hashed.
struct LocalMessage
{
    QString id;
    QString text;
    QString senderHash;
    QString senderDisplay;
    QDateTime timestamp;
    QString conversationId;
    bool isFromMe = false;
    bool isDirectMessage = false;

    QJsonObject toJson() const;
    /// Throws DecodeError on a missing field.
    static LocalMessage fromJson(const QJsonObject& object);
    friend bool operator==(const LocalMessage&, const LocalMessage&) = default;
};

} // namespace ovra
