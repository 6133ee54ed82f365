#pragma once

#include "AccountProvider.h"
#include "GoogleAccountStatus.h"

#include <QDateTime>
#include <QUuid>
#include <optional>

namespace ovra {

/// One row of the accounts list. `id` is the provider's prefix and the account's upper-case
/// UUID ("imap-…"), or a fixed text for the two local sources ("appleCalendar-local").
struct ConnectedAccount
{
    QString id;
    AccountProvider provider;
    /// The shown name: an address, a workspace or organisation name, or a fixed text.
    QString email;
    QDateTime connectedAt;
    /// The account's own health as its manager reports it; none for the local sources.
    std::optional<GoogleAccountStatus> status;
    /// Google rows only.
    std::optional<QUuid> googleAccountId;
    bool isActive = false;

    friend bool operator==(const ConnectedAccount&, const ConnectedAccount&) = default;
};

} // namespace ovra
