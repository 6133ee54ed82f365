#pragma once

#include "IMAPAccount.h"

#include <QJsonObject>

namespace ovra {

/// What this machine writes into `imap_connections`. The row id is the local account's id, so
/// a later delete by that id finds it.
struct CloudIMAPConnectionInsert
{
    QUuid id;
    QUuid userId;
    QString email;
    QString provider;
    QString imapHost;
    int imapPort = 993;
    QString imapSecurity;
    QString username;
    std::optional<QString> displayName;
    bool isEnabled = true;
    QString status;
    QString passwordEncrypted;

    QJsonObject toJson() const;
    static CloudIMAPConnectionInsert fromAccount(const IMAPAccount& account, const QUuid& userId,
                                                 const QString& passwordEncrypted);
};

/// An `imap_connections` row as the back end returns it: the columns written above plus those the
/// back end keeps; the password is encrypted.
struct CloudIMAPConnection : CloudIMAPConnectionInsert
{
    std::optional<QString> lastError;
    std::optional<QDateTime> lastSyncAt;
    std::optional<QString> syncCursor;
    QDateTime connectedAt;
    std::optional<QDateTime> updatedAt;

    /// Throws DecodeError when a required column is missing, null or malformed.
    static CloudIMAPConnection fromJson(const QJsonObject& row);

    /// The local account (its id is the row's); unknown texts fall back to custom, ssl and ok.
    IMAPAccount toIMAPAccount() const;
};

} // namespace ovra
