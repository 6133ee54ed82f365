#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace ovra {

/// A calendar entry kept on this machine, optionally linked to a Google Calendar event.
struct PersonalEvent
{
    enum class SyncStatus
    {
        local,
        synced,
        pendingSync,
        pendingDelete,
        syncFailed,
    };

    enum class PendingAction
    {
        create,
        update,
        remove, // "delete" in JSON
    };

    QUuid id;
    QString title;
    QDateTime startDate;
    QDateTime endDate;
    std::optional<QString> description;
    QDateTime createdAt;
    QDateTime updatedAt;
    /// The `id` of the linked Google Calendar event.
    std::optional<QString> googleEventId;
    SyncStatus syncStatus = SyncStatus::local;
    std::optional<PendingAction> pendingAction;

    /// Field names as keys, dates as seconds since 2001-01-01. Throws DecodeError on a missing
    /// required key, a date given as text or a status word outside the known ones.
    static PersonalEvent fromJson(const QJsonObject& object);

    friend bool operator==(const PersonalEvent&, const PersonalEvent&) = default;
};

} // namespace ovra
