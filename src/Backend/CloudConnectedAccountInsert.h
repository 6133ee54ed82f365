#pragma once

#include "CloudAccountMetadata.h"

#include <QUuid>

namespace ovra {

struct GoogleAccount;
struct SlackWorkspace;

/// What this machine writes into `connected_accounts`; the back end adds id and times.
struct CloudConnectedAccountInsert
{
    QUuid userId;
    QString provider;
    QString providerAccountId;
    std::optional<QString> accountEmail;
    std::optional<QString> displayName;
    bool isEnabled = true;
    QString status;
    std::optional<CloudAccountMetadata> metadata;

    QJsonObject toJson() const;

    /// Status "ok"; metadata holds only the local account id.
    static CloudConnectedAccountInsert fromGoogle(const GoogleAccount& account,
                                                  const QUuid& userId);
    /// Status "ok"; metadata holds the team domain, Slack user id and name and the local id.
    static CloudConnectedAccountInsert fromSlack(const SlackWorkspace& workspace,
                                                 const QUuid& userId);
};

} // namespace ovra
