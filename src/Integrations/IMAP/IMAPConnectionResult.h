#pragma once

#include "IMAPConnectionError.h"

#include <QStringList>
#include <optional>

namespace ovra {

/// Outcome of a connection test; every failure is reported here, never thrown.
struct IMAPConnectionResult
{
    bool success = false;
    std::optional<QString> serverInfo;
    QStringList capabilities;
    std::optional<IMAPConnectionError> error;
    std::optional<int> mailboxCount;
    /// The caller gave up before the test ended; then there is no error to show.
    bool cancelled = false;
};

} // namespace ovra
