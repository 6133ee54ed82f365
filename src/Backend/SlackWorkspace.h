#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace ovra {

/// A connected Slack workspace of this machine.
struct SlackWorkspace
{
    enum class WorkspaceStatus
    {
        ok,
        needsReauth,
        error,
        disabled
    };

    QUuid id;
    QString teamId;
    QString teamName;
    std::optional<QString> teamDomain;
    QString userId;
    std::optional<QString> userEmail;
    QString userName;
    bool isEnabled = true;
    WorkspaceStatus status = WorkspaceStatus::ok;
    std::optional<QDateTime> lastSyncAt;
    QDateTime addedAt;

    /// The user-defaults key of the workspace's cached signals ("_timestamp" added holds their
    /// time): by team id, so a reconnect under a new id finds them.
    static QString signalCacheKey(const QString& teamId)
    {
        return QStringLiteral("cachedSignals_slack_") + teamId;
    }

    friend bool operator==(const SlackWorkspace&, const SlackWorkspace&) = default;
};

/// The stored token of a workspace.
struct SlackWorkspaceTokens
{
    enum class TokenType
    {
        bot,
        user
    };

    QUuid workspaceId;
    QString accessToken;
    TokenType tokenType = TokenType::user;
    std::optional<QString> scope;

    /// Bot tokens begin with Slack's bot prefix; every other token is a user's.
    static TokenType typeOf(const QString& accessToken)
    {
        return accessToken.startsWith(QLatin1String("xoxb-")) ? TokenType::bot : TokenType::user;
    }

    friend bool operator==(const SlackWorkspaceTokens&, const SlackWorkspaceTokens&) = default;
};

} // namespace ovra
