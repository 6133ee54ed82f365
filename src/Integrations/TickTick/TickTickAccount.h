#pragma once

#include "ServiceAccount.h"

namespace ovra {

/// One row of `ticktick_connections` without its token: a connected TickTick account.
struct TickTickAccount : ServiceAccount
{
    /// Throws DecodeError on a missing, null or mistyped required column.
    static TickTickAccount fromJson(const QJsonObject& o)
    {
        return {ServiceAccount::fromJson(o, QStringLiteral("ticktick"))};
    }

    friend bool operator==(const TickTickAccount&, const TickTickAccount&) = default;
};

} // namespace ovra
