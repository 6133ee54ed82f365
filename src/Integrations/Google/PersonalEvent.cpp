#include "PersonalEvent.h"

#include "Json.h"

#include <array>
#include <utility>

namespace ovra {
namespace {

constexpr std::array kSyncStatuses = {
    std::pair{PersonalEvent::SyncStatus::local, "local"},
    std::pair{PersonalEvent::SyncStatus::synced, "synced"},
    std::pair{PersonalEvent::SyncStatus::pendingSync, "pendingSync"},
    std::pair{PersonalEvent::SyncStatus::pendingDelete, "pendingDelete"},
    std::pair{PersonalEvent::SyncStatus::syncFailed, "syncFailed"},
};

constexpr std::array kPendingActions = {
    std::pair{PersonalEvent::PendingAction::create, "create"},
    std::pair{PersonalEvent::PendingAction::update, "update"},
    std::pair{PersonalEvent::PendingAction::remove, "delete"},
};

template <typename E, std::size_t N>
E fromRawValue(const std::array<std::pair<E, const char*>, N>& table, const QString& raw,
               const QString& key)
{
    for (const auto& [value, name] : table) {
        if (raw == QLatin1String(name))
            return value;
    }
    throw DecodeError(key, QStringLiteral("unknown value \"%1\"").arg(raw));
}

} // namespace

PersonalEvent PersonalEvent::fromJson(const QJsonObject& o)
{
    PersonalEvent e;
    e.id = json::requireUuid(o, QStringLiteral("id"));
    e.title = json::requireString(o, QStringLiteral("title"));
    e.startDate = json::requireDate(o, QStringLiteral("startDate"));
    e.endDate = json::requireDate(o, QStringLiteral("endDate"));
    e.description = json::optionalString(o, QStringLiteral("description"));
    e.createdAt = json::requireDate(o, QStringLiteral("createdAt"));
    e.updatedAt = json::requireDate(o, QStringLiteral("updatedAt"));
    e.googleEventId = json::optionalString(o, QStringLiteral("googleEventId"));
    e.syncStatus = fromRawValue(kSyncStatuses, json::requireString(o, QStringLiteral("syncStatus")),
                                QStringLiteral("syncStatus"));
    if (const auto action = json::optionalString(o, QStringLiteral("pendingAction")))
        e.pendingAction = fromRawValue(kPendingActions, *action, QStringLiteral("pendingAction"));
    return e;
}

} // namespace ovra
