#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// Health of a connected Google account: stored with its row, shown on its accounts-list row.
enum class GoogleAccountStatus
{
    ok,
    /// Google refused the account's credentials; nothing is requested for it until the user
    /// signs in with it again.
    needsReauth,
    /// The last sync failed for another reason (the account's status message says why).
    error,
};

/// "ok", "needsReauth" or "error".
QString rawValue(GoogleAccountStatus status);
/// The status with exactly this raw value; none for any other text.
std::optional<GoogleAccountStatus> googleAccountStatusFromRaw(const QString& raw);

} // namespace ovra
