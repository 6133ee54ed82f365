#pragma once

#include "SlackGrant.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ovra::server {

struct OAuthProvider;

/// The account a token answer (and the provider's identity answer) describe: the connection row
/// to keep for the user and what the app is told about it once it claims the row. Slack keeps
/// no row.
struct ProviderAccount
{
    /// Empty for Slack.
    QString table;
    /// The row's columns, tokens included, without "user_id".
    QJsonObject row;
    /// The unique key a reconnect of the same account updates: "user_id" and the remote id.
    QStringList conflictKey;
    /// Success items of the app's callback, in order; "$row_id" stands for the id of the saved
    /// row.
    QList<QPair<QString, QString>> callback;
    SlackGrant slack;

    /// The token columns of a connection row from a token answer (expiry from now).
    static QJsonObject tokenColumns(const QJsonObject& tokens, const QDateTime& now);
    /// The providers' account builders (OAuthProvider::account). Each throws OAuthFailure when an
    /// answer lacks what the account needs; `service` is Microsoft's "outlook" or "teams".
    static ProviderAccount fromSlack(const OAuthProvider& provider, const QJsonObject& tokens,
                                     const QJsonObject& identity, const QString& service,
                                     const QDateTime& now);
    static ProviderAccount fromMicrosoft(const OAuthProvider& provider, const QJsonObject& tokens,
                                         const QJsonObject& identity, const QString& service,
                                         const QDateTime& now);
    static ProviderAccount fromNotion(const OAuthProvider& provider, const QJsonObject& tokens,
                                      const QJsonObject& identity, const QString& service,
                                      const QDateTime& now);
    static ProviderAccount fromLinear(const OAuthProvider& provider, const QJsonObject& tokens,
                                      const QJsonObject& identity, const QString& service,
                                      const QDateTime& now);
    static ProviderAccount fromTodoist(const OAuthProvider& provider, const QJsonObject& tokens,
                                       const QJsonObject& identity, const QString& service,
                                       const QDateTime& now);
    static ProviderAccount fromTickTick(const OAuthProvider& provider, const QJsonObject& tokens,
                                        const QJsonObject& identity, const QString& service,
                                        const QDateTime& now);
};

} // namespace ovra::server
