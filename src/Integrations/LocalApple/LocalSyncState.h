#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace ovra {

/// The switches and progress a feature reading another application's database keeps in the
/// settings. The features name the count differently in their stored form.
struct LocalSyncState
{
    std::optional<QDateTime> lastSyncTimestamp;
    std::optional<qint64> lastRowId;
    int messageCount = 0;
    bool isEnabled = false;
    bool hasUserConsent = false;
    std::optional<QDateTime> consentDate;

    /// Optional fields are left out when absent.
    QJsonObject toJson(const QString& countKey) const;
    /// Throws DecodeError when the count, isEnabled or hasUserConsent is missing.
    static LocalSyncState fromJson(const QJsonObject& object, const QString& countKey);
    friend bool operator==(const LocalSyncState&, const LocalSyncState&) = default;
};

} // namespace ovra
