#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace ovra {

/// The Apple Mail feature's switches and the figures of its last sync, kept in the settings.
struct AppleMailSyncState
{
    std::optional<QDateTime> lastSyncTimestamp;
    std::optional<qint64> lastRowId;
    int messageCount = 0;
    bool isEnabled = false;
    bool hasUserConsent = false;
    std::optional<QDateTime> consentDate;

    QJsonObject toJson() const;
    /// Throws DecodeError when messageCount, isEnabled or hasUserConsent is missing.
    static AppleMailSyncState fromJson(const QJsonObject& object);
    friend bool operator==(const AppleMailSyncState&, const AppleMailSyncState&) = default;
};

} // namespace ovra
