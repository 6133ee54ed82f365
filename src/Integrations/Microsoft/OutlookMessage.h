#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// A name and address as Graph writes them.
struct EmailAddressDetail
{
    std::optional<QString> name;
    std::optional<QString> address;

    static EmailAddressDetail fromJson(const QJsonObject& o);
};

/// A sender or recipient ({"emailAddress": {...}}).
struct EmailRecipient
{
    std::optional<EmailAddressDetail> emailAddress;

    static EmailRecipient fromJson(const QJsonObject& o);
};

/// The value of a message's `from`.
using EmailAddress = EmailRecipient;

/// A message's follow-up flag.
struct MessageFlag
{
    std::optional<QString> flagStatus;

    static MessageFlag fromJson(const QJsonObject& o);
};

/// One Outlook mail message as Graph lists it.
struct OutlookMessage
{
    QString id;
    std::optional<QString> subject;
    std::optional<QString> bodyPreview;
    std::optional<EmailAddress> from;
    std::optional<QList<EmailRecipient>> toRecipients;
    std::optional<QList<EmailRecipient>> ccRecipients;
    QDateTime receivedDateTime;
    std::optional<QString> importance;
    std::optional<bool> hasAttachments;
    std::optional<bool> isRead;
    std::optional<QString> webLink;
    /// Only the flagged-mail request selects it.
    std::optional<MessageFlag> flag;

    /// Throws DecodeError.
    static OutlookMessage fromJson(const QJsonObject& o);
};

} // namespace ovra
