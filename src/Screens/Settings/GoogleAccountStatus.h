#pragma once

#include <QString>

namespace ovra {

/// Health of a connected Google account, as its rows in the accounts list carry it.
enum class GoogleAccountStatus
{
    ok,
    needsReauth,
    error,
};

/// "ok", "needsReauth" or "error".
QString rawValue(GoogleAccountStatus status);

} // namespace ovra
