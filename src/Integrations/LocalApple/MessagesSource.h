#pragma once

#include "MessageTaskExtractor.h"
#include "SignalSourceProtocol.h"

namespace ovra {

class MessagesService;

/// The requests, questions and follow-ups among the last 48 hours of incoming direct messages,
/// read straight from the Messages database at every fetch (no cache).
class MessagesSource : public SignalSourceProtocol
{
public:
    static constexpr int kTaskLimit = 15;

    explicit MessagesSource(MessagesService& service);

    SignalSource sourceType() const override { return SignalSource::message; }
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// Whether the feature is on with the user's consent.
    bool isConnected() const;
    /// Throws SignalSourceError::notConnected while off and on every failure to read; the
    /// reason stays in syncStatus().
    QCoro::Task<QList<Signal>> fetchSignals() override;

    static Signal convertToSignal(const MessageTask& task);

private:
    MessagesService& m_service;
    MessageTaskExtractor m_extractor;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
};

} // namespace ovra
