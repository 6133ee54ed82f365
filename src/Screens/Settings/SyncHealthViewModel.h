#pragma once

#include "SignalSource.h"
#include "SyncStatus.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <chrono>

namespace ovra {

class AttentionEngine;
class Clock;

/// One sync status and one last-sync date per kind of source, copied from the engine for the
/// accounts list, and the "Sync Now" of everything.
class SyncHealthViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    /// Kind raw value -> status case name ("ok", "needsReauth", "syncing", ...).
    Q_PROPERTY(QVariantMap syncStatuses READ syncStatusesForQml NOTIFY syncStatusesChanged)
    /// "Last synced " and the newest date, relative to now; empty without any date. Follows
    /// the clock while the screen is open.
    Q_PROPERTY(QString lastSyncedText READ lastSyncedText NOTIFY lastSyncedTextChanged)

public:
    /// How often the relative time is worked out again; it changes at most once a second.
    static constexpr std::chrono::seconds kTextRefresh{1};

    /// Starts the first refresh from the event loop, so the first frame sees no statuses.
    SyncHealthViewModel(AttentionEngine& engine, const Clock& clock, QObject* parent = nullptr);

    bool isSyncing() const { return m_isSyncing; }
    const QMap<SignalSource, SyncStatus>& syncStatuses() const { return m_statuses; }
    const QMap<SignalSource, QDateTime>& lastSyncDates() const { return m_lastSyncDates; }
    QString lastSyncedText() const;

    /// Marks every kind that is not disabled as syncing, runs the engine's full sync and then
    /// takes its health. Never fails.
    QCoro::Task<> syncAll();
    /// Takes the engine's health and dates; kinds it does not report keep their entries.
    QCoro::Task<> refreshStatuses();
    /// For views: syncAll() started in the background.
    Q_INVOKABLE void syncNow();
    /// The kind of source whose health stands for a provider's rows.
    Q_INVOKABLE QString sourceOf(const QString& providerId) const;

Q_SIGNALS:
    void isSyncingChanged();
    void syncStatusesChanged();
    void lastSyncDatesChanged();
    void lastSyncedTextChanged();

private:
    void refreshLastSyncedText();
    void applyHealth(const QMap<SignalSource, SyncStatus>& health);
    void setStatus(SignalSource source, const SyncStatus& status);
    void setSyncing(bool syncing);
    QVariantMap syncStatusesForQml() const;

    AttentionEngine& m_engine;
    const Clock& m_clock;
    bool m_isSyncing = false;
    QMap<SignalSource, SyncStatus> m_statuses;
    QMap<SignalSource, QDateTime> m_lastSyncDates;
    QString m_shownLastSynced;
    QTimer m_textRefresh;
};

} // namespace ovra
