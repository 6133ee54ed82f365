#pragma once

#include "IMAPAccount.h"

#include <QJsonObject>

namespace ovra {

/// An `imap_connections` row as the back end returns it; the password is encrypted.
struct CloudIMAPConnection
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
    std::optional<QString> lastError;
    std::optional<QDateTime> lastSyncAt;
    std::optional<QString> syncCursor;
    QDateTime connectedAt;
    std::optional<QDateTime> updatedAt;
    QString passwordEncrypted;

    QJsonObject toJson() const;
    /// Throws DecodeError when a required column is missing, null or malformed.
    static CloudIMAPConnection fromJson(const QJsonObject& row);

    /// The local account (its id is the row's); unknown texts fall back to custom, ssl and ok.
    IMAPAccount toIMAPAccount() const;
};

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

} // namespace ovra
