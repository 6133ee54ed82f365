#pragma once

#include "GoogleAccountStatus.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace ovra {

/// One account as its provider's manager reports it to the accounts list. The manager picks
/// the name by its own fallbacks (workspace name, else its id, ...).
struct ProviderAccount
{
    QUuid id;
    QString name;
    /// Shown after the name, behind " • " (a Slack workspace's user address, say).
    std::optional<QString> detail;
    /// Invalid when unknown (a local source that never synced).
    QDateTime connectedAt;
    /// The account's own health (a refused credential is needsReauth); none when unknown.
    std::optional<GoogleAccountStatus> status;
    /// The services a Microsoft account has enabled ("outlook", "teams"); absent means both.
    std::optional<QStringList> services;
};

} // namespace ovra
