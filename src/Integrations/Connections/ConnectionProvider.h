#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

namespace ovra {

/// What makes the generic connection manager one provider's: its back-end table and OAuth
/// function, its callback URL and keys, its notifications and the words of its log lines.
struct ConnectionProvider
{
    /// Log component and line prefix ("MicrosoftAuth").
    QString component;
    /// Back-end table of the connection rows ("microsoft_connections").
    QString table;
    /// Columns the list reads: never the token columns.
    QString listColumns;
    /// Back-end function whose "/start-url" gives the authorisation URL ("microsoft-oauth").
    QString function;
    /// Host of the "ovra://" callback URL ("microsoft").
    QString callbackHost;
    /// Callback query key of the connected item's id ("microsoft_user_id") and of its name
    /// ("email").
    QString callbackIdKey;
    QString callbackNameKey;
    /// "Opening browser for <serviceName> authorization".
    QString serviceName;
    /// What one row is in log lines ("account", "workspace", "organization") and what the
    /// callback names ("email", "workspace", "user"), and the plural of the list ("accounts").
    QString rowNoun;
    QString callbackNoun;
    QString listNoun;
    /// "OAuth successful for <noun>"; the callback's noun when empty.
    QString connectedNoun;
    /// In-process events after a connect and after a removal.
    QString connectNotification;
    QString disconnectNotification;
    /// Throws DecodeError when a listed row is not a valid record of the provider; one bad row
    /// fails the whole list.
    std::function<void(const QJsonObject& row)> checkRow;
    /// Delete what this machine keeps of a row that went away (its cached signals), and of
    /// every row (sign-out, removal of all).
    std::function<void(const QJsonObject& row)> forgetRow;
    std::function<void()> forgetAll;
};

} // namespace ovra
