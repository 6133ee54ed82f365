#pragma once

#include "AppleMailFeatureStatus.h"
#include "AppleMailSyncState.h"
#include "LocalDatabaseFeature.h"

namespace ovra {

/// The Apple Mail feature's switch, consent and last-sync figures, and the database file the
/// user pointed Ovra at. Only a small state record is kept; no mail content is stored.
class AppleMailManager : public LocalDatabaseFeature
{
    Q_OBJECT

public:
    static const QString kStateKey;
    static const QString kPathKey;

    AppleMailManager(UserDefaults& defaults, const Clock& clock, NameLookup names,
                     QObject* parent = nullptr);

    AppleMailFeatureStatus status() const { return m_status; }
    const AppleMailSyncState& syncState() const { return m_syncState; }

    bool isSwitchedOn() const override { return m_syncState.isEnabled; }
    bool hasUserConsent() const override { return m_syncState.hasUserConsent; }
    LocalFeatureStatus::Kind statusKind() const override { return m_status.kind(); }
    QString statusText() const override { return m_status.displayText(); }
    int messageCount() const override { return m_messageCount; }
    std::optional<QDateTime> lastSyncTime() const override { return m_lastSyncTime; }
    /// Switched on and the file found usable (ready or syncing): the Mail source may read it.
    bool isReadyToRead() const;

    QCoro::Task<LocalFeatureStatus> enable() override;
    /// Counts the actionable messages of the last 48 hours; one sync at a time.
    QCoro::Task<> sync() override;
    void disable() override;
    void deleteAllData() override;

private:
    void setStatus(const AppleMailFeatureStatus& status);
    void setCounts(int count, const std::optional<QDateTime>& time);
    void saveSyncState();

    AppleMailFeatureStatus m_status{LocalFeatureStatus::Kind::disabled};
    int m_messageCount = 0;
    std::optional<QDateTime> m_lastSyncTime;
    AppleMailSyncState m_syncState;
};

} // namespace ovra
