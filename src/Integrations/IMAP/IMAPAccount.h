#pragma once

#include "IMAPAccountStatus.h"
#include "IMAPProvider.h"
#include "IMAPSecurity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace ovra {

/// One connected IMAP mailbox: its server, login name and health. The password lives apart,
/// in the Keychain.
struct IMAPAccount
{
    QUuid id;
    QString email;
    IMAPProvider provider = IMAPProvider::custom;
    QString imapHost;
    int imapPort = 993;
    IMAPSecurity security = IMAPSecurity::ssl;
    QString username;
    std::optional<QString> displayName;
    bool isEnabled = true;
    IMAPAccountStatus status = IMAPAccountStatus::ok;
    std::optional<QString> statusMessage;
    std::optional<QDateTime> lastSyncAt;
    QDateTime createdAt;

    /// The id as its upper-case hyphenated string.
    QString idString() const;

    /// Field names as keys; optionals left out when absent; dates as seconds since 2001.
    QJsonObject toJson() const;
    /// Throws DecodeError on a missing required key or an unknown enumeration value.
    static IMAPAccount fromJson(const QJsonObject& object);

    friend bool operator==(const IMAPAccount& a, const IMAPAccount& b);
};

} // namespace ovra
