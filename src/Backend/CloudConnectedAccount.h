#pragma once

#include "CloudAccountMetadata.h"
#include "SlackWorkspace.h"

#include <QDateTime>
#include <QUuid>

namespace ovra {

/// A `connected_accounts` row as the back end returns it: one Google account or Slack
/// workspace of the user.
struct CloudConnectedAccount
{
    QUuid id;
    QUuid userId;
    QString provider;
    QString providerAccountId;
    std::optional<QString> accountEmail;
    std::optional<QString> displayName;
    bool isEnabled = true;
    std::optional<bool> isActive;
    QString status;
    std::optional<QDateTime> lastSyncAt;
    QDateTime connectedAt;
    std::optional<CloudAccountMetadata> metadata;

    /// Throws DecodeError when a required column is missing, null or malformed.
    static CloudConnectedAccount fromJson(const QJsonObject& row);

    /// The workspace of a "slack" row (a fresh id when the row names no valid local id), none
    /// for any other provider.
    std::optional<SlackWorkspace> toSlackWorkspace() const;
};

} // namespace ovra
