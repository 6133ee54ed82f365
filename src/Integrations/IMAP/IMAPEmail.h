#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovra {

/// One mailbox address of a message.
struct IMAPEmailAddress
{
    QString email;
    std::optional<QString> name;

    /// "Name <address>" when a non-empty name is present, else the bare address.
    QString formatted() const;

    /// Keys "email" and "name"; "name" left out when absent.
    QJsonObject toJson() const;
    /// Throws DecodeError when "email" is missing; a missing or null "name" is absent.
    static IMAPEmailAddress fromJson(const QJsonObject& object);

    friend bool operator==(const IMAPEmailAddress&, const IMAPEmailAddress&) = default;
};

/// One message as fetched from the server.
struct IMAPEmail
{
    /// Stable within the mailbox: "<UIDVALIDITY>.<UID>", so it never moves to another message.
    QString id;
    std::optional<QString> messageId;
    std::optional<QString> subject;
    IMAPEmailAddress from;
    QList<IMAPEmailAddress> to;
    QList<IMAPEmailAddress> cc;
    QDateTime date;
    std::optional<QString> bodyPreview;
    bool isRead = false;
    bool hasAttachments = false;
    std::optional<QString> inReplyTo;
    QStringList references;
};

} // namespace ovra
