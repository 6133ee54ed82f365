#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace ovra {

/// The Messages feature's switches and how far the database has been read.
struct MessagesSyncState
{
    std::optional<QDateTime> lastSyncTimestamp;
    std::optional<qint64> lastRowId;
    int totalMessageCount = 0;
    bool isEnabled = false;
    bool hasUserConsent = false;
    std::optional<QDateTime> consentDate;

    QJsonObject toJson() const;
    /// Throws DecodeError when totalMessageCount, isEnabled or hasUserConsent is missing.
    static MessagesSyncState fromJson(const QJsonObject& object);
    friend bool operator==(const MessagesSyncState&, const MessagesSyncState&) = default;
};

} // namespace ovra
