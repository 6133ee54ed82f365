#pragma once

#include "LocalMailMessage.h"
#include "SignalSourceProtocol.h"

namespace ovra {

class AppleMailManager;

/// The unread and flagged inbox messages of the last 48 hours in the local Mail database as
/// signals. The last read is kept in memory for 300 s; nothing of it is written to disk.
class AppleMailSource : public SignalSourceProtocol
{
public:
    static constexpr int kCacheSeconds = 300;

    explicit AppleMailSource(AppleMailManager& manager);

    SignalSource sourceType() const override { return SignalSource::appleMail; }
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// Throws SignalSourceError::notConnected while the feature is off and on every failure
    /// to read the database; the reason stays in syncStatus().
    QCoro::Task<QList<Signal>> fetchSignals() override;

    static Signal makeSignal(const LocalMailMessage& message);
    static bool requiresResponse(const LocalMailMessage& message);
    static bool isPromotional(const LocalMailMessage& message);
    static bool isBulkSender(const LocalMailMessage& message);

private:
    QList<Signal> signalsOf(const QList<LocalMailMessage>& messages) const;

    AppleMailManager& m_manager;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
    QList<LocalMailMessage> m_cachedMessages;
    std::optional<QDateTime> m_cacheTimestamp;
};

} // namespace ovra
