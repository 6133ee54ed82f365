#pragma once

#include "LocalSyncState.h"

namespace ovra {

/// The Messages feature's switches and how far the database has been read; the count is of the
/// messages in the index.
struct MessagesSyncState : LocalSyncState
{
    QJsonObject toJson() const
    {
        return LocalSyncState::toJson(QStringLiteral("totalMessageCount"));
    }
    /// Throws DecodeError when totalMessageCount, isEnabled or hasUserConsent is missing.
    static MessagesSyncState fromJson(const QJsonObject& object)
    {
        return {LocalSyncState::fromJson(object, QStringLiteral("totalMessageCount"))};
    }
};

} // namespace ovra
