#pragma once

#include "SessionScope.h"
#include "StreakData.h"
#include "StreakSyncHooks.h"

#include <QObject>
#include <optional>

namespace ovra {

class Clock;
class SupabaseManager;

/// The back end's copy of the streak (`user_streaks`, one row per user, with the longest
/// streak ever reached), and the choice between it and the local count for the Today header.
class StreakSyncManager : public QObject, public StreakSyncHooks
{
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString lastSyncError READ lastSyncErrorText NOTIFY lastSyncErrorChanged)

public:
    StreakSyncManager(SupabaseManager& supabase, Clock& clock, QObject* parent = nullptr);

    const std::optional<StreakData>& cloudStreak() const { return m_cloudStreak; }
    bool hasFetchedInitialStreak() const { return m_hasFetchedInitialStreak; }
    bool isSyncing() const { return m_isSyncing; }
    std::optional<QString> lastSyncError() const { return m_lastSyncError; }
    QString lastSyncErrorText() const { return m_lastSyncError.value_or(QString()); }

    /// Reads the user's row; failures end in lastSyncError().
    QCoro::Task<> fetchStreak() override;
    /// Writes the row. The cloud is read first when it has not been yet, so the longest
    /// streak it holds is never lowered.
    QCoro::Task<> updateStreak(int currentStreak, QDateTime lastCompletionDate,
                               std::optional<QDateTime> streakStartDate);
    /// A done decision now. A cloud streak that runs up to yesterday or today and is longer
    /// than the local count (a new machine) is continued rather than overwritten.
    QCoro::Task<> recordCompletion(int currentStreak, std::optional<QDateTime> streakStartDate);
    /// The number to show; when the cloud is behind the local count it is updated in the
    /// background.
    int reconcile(int localStreak, std::optional<QDateTime> lastCompletionDate);
    /// The start of the day `streak - 1` days before today; none below 1.
    std::optional<QDateTime> streakStartDate(int streak) const;
    void resetForSignOut() override;

Q_SIGNALS:
    void isSyncingChanged();
    void lastSyncErrorChanged();
    void cloudStreakChanged();

private:
    /// Whether the cloud's streak runs up to yesterday or today.
    bool cloudIsCurrent() const;
    /// The calendar day of `t` in the user's time zone, "yyyy-MM-dd".
    QString localDay(const QDateTime& t) const;
    QCoro::Task<> writeStreak(int currentStreak, QDateTime lastCompletionDate,
                              std::optional<QDateTime> streakStartDate, SessionScope scope);
    void setSyncing(bool syncing);
    void setLastSyncError(std::optional<QString> error);

    SupabaseManager& m_supabase;
    Clock& m_clock;
    std::optional<StreakData> m_cloudStreak;
    bool m_isSyncing = false;
    std::optional<QString> m_lastSyncError;
    bool m_hasFetchedInitialStreak = false;
};

} // namespace ovra
