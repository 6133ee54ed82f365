#pragma once

#include "ServiceAccount.h"

namespace ovra {

/// One row of `todoist_connections` without its token: a connected Todoist account.
struct TodoistAccount : ServiceAccount
{
    /// Throws DecodeError on a missing, null or mistyped required column.
    static TodoistAccount fromJson(const QJsonObject& o)
    {
        return {ServiceAccount::fromJson(o, QStringLiteral("todoist"))};
    }

    friend bool operator==(const TodoistAccount&, const TodoistAccount&) = default;
};

} // namespace ovra
