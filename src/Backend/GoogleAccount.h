#pragma once

#include "GoogleAccountStatus.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

namespace ovra {

/// A connected Google account of this machine.
struct GoogleAccount
{
    QUuid id;
    /// Google's user id (the id_token's subject); at most one account per value.
    QString providerUserId;
    std::optional<QString> email;
    std::optional<QString> displayName;
    bool isEnabled = true;
    /// When the account was first added on this machine.
    QDateTime createdAt;
    /// The end of the last successful Calendar sync.
    std::optional<QDateTime> lastSyncAt;
    GoogleAccountStatus status = GoogleAccountStatus::ok;
    /// Why the status is `error`; none otherwise.
    std::optional<QString> statusMessage;

    friend bool operator==(const GoogleAccount&, const GoogleAccount&) = default;
};

} // namespace ovra
