#pragma once

#include "LocalSyncState.h"

namespace ovra {

/// The Apple Mail feature's switches and the figures of its last sync; the count is of the
/// actionable messages the last sync found.
struct AppleMailSyncState : LocalSyncState
{
    QJsonObject toJson() const { return LocalSyncState::toJson(QStringLiteral("messageCount")); }
    /// Throws DecodeError when messageCount, isEnabled or hasUserConsent is missing.
    static AppleMailSyncState fromJson(const QJsonObject& object)
    {
        return {LocalSyncState::fromJson(object, QStringLiteral("messageCount"))};
    }
};

} // namespace ovra
