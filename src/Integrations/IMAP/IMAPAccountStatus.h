#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// Health of an IMAP account.
enum class IMAPAccountStatus
{
    ok,
    needsReauth,
    error,
    disabled,
};

/// "ok", "needs_reauth", "error", "disabled".
QString rawValue(IMAPAccountStatus status);
std::optional<IMAPAccountStatus> imapAccountStatusFromRaw(const QString& raw);

} // namespace ovra
