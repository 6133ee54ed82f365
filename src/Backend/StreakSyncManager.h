#pragma once

#include "SessionScope.h"
#include "StreakCounter.h"
#include "StreakData.h"
#include "StreakRun.h"
#include "StreakSyncHooks.h"
#include "StreakUpload.h"

#include <QHash>
#include <QObject>
#include <chrono>
#include <optional>

namespace ovra {

class Clock;
class DecisionLedger;
class SupabaseManager;
class UserDefaults;

/// The back end's copy of the streak (`user_streaks`, one row per user, with the longest
/// streak ever reached), and the choice between it and the local count for the Today header.
/// A done's upload the back end did not take is kept for its user and sent again once the back
/// end answers: at the next fetch (sign-in, a restored session), header build or refresh. The
/// back end itself never lets a write take the row back (an earlier last done, a lower longest).
/// A machine left running reads the row again when its header is built on a later day than the
/// last read, or more than kReadAgainAfter after it, so it follows the user's other machines.
class StreakSyncManager : public QObject, public StreakSyncHooks
{
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString lastSyncError READ lastSyncErrorText NOTIFY lastSyncErrorChanged)

public:
    /// Where the signed-in user's upload to do is kept.
    static inline const QString kKeptUploadKey = QStringLiteral("ovra_streak_upload");
    /// How old a read may be before a header build reads the row again: as often as the engine's
    /// background sync.
    static constexpr std::chrono::minutes kReadAgainAfter{5};

    /// `ledger`: this machine's decisions, whose days with a done join the cloud's streak.
    /// `userSettings`: the signed-in user's own settings, which keep their upload to do.
    StreakSyncManager(SupabaseManager& supabase, DecisionLedger& ledger, Clock& clock,
                      UserDefaults& userSettings, QObject* parent = nullptr);

    const std::optional<StreakData>& cloudStreak() const { return m_cloudStreak; }
    bool hasFetchedInitialStreak() const { return m_hasFetchedInitialStreak; }
    bool isSyncing() const { return m_isSyncing; }
    std::optional<QString> lastSyncError() const { return m_lastSyncError; }
    QString lastSyncErrorText() const { return m_lastSyncError.value_or(QString()); }

    /// Reads the user's row; failures end in lastSyncError(). Once read, the user's kept upload
    /// is sent.
    QCoro::Task<> fetchStreak() override;
    /// Writes the row. The cloud is read first when it has not been yet, so the longest
    /// streak it holds is never lowered.
    QCoro::Task<> updateStreak(int currentStreak, QDateTime lastCompletionDate,
                               std::optional<QDateTime> streakStartDate);
    /// A done decision made at `completedAt`, with the streak counted for its day, kept as the
    /// user's upload to do until the back end takes it. It continues a cloud streak (another
    /// machine's, or one from before a reinstall) that ran up to the day before the local streak
    /// began, or into it.
    QCoro::Task<> recordCompletion(int currentStreak, QDateTime completedAt,
                                   std::optional<QDateTime> streakStartDate);
    /// The number to show: the streak the local count and the cloud's make together.
    /// `lastCompletionDate`: a done of today, none when today has none (the local streak then
    /// runs through yesterday). A cloud behind that streak is updated in the background, with
    /// the day of its last done, unless the user's kept upload, sent again first, is to do it.
    /// `today`: the day the local streak was counted for, when the caller read the clock itself.
    /// A header built on a later day than the row's last read, or long after it, reads it again
    /// in the background (cloudRowChanged() tells when that brings another row).
    int reconcile(int localStreak, std::optional<QDateTime> lastCompletionDate,
                  std::optional<QDate> today = std::nullopt);
    /// The start of the day `streak - 1` days before today; none below 1.
    std::optional<QDateTime> streakStartDate(int streak) const;
    void resetForSignOut() override;

Q_SIGNALS:
    void isSyncingChanged();
    void lastSyncErrorChanged();
    void cloudStreakChanged();
    /// A read brought a row other than the one held (or the first one): the header is to be
    /// counted again.
    void cloudRowChanged();

private:
    /// What the back end is sent.
    struct Row
    {
        int currentStreak = 0;
        /// Sent when above both the current streak and the cloud's longest.
        int longestStreak = 0;
        QDateTime lastCompletionDate;
        std::optional<QDateTime> streakStartDate;
    };

    /// The cloud's streak as last read; empty without a row or a last done.
    StreakRun cloudRun() const;
    /// The streak `local` and the cloud's as last read make together, with the days before it
    /// that this machine's ledger holds: the run ending the day before it began.
    StreakRun joinedWithCloud(const StreakRun& local);
    /// The number to show against the row as last read; writes it when it is behind.
    int reconcileWithCloud(int localStreak, const std::optional<QDateTime>& lastCompletionDate,
                           const QDate& today);
    /// Whether the header writes `joined`: the cloud is behind it, and nothing else is to.
    bool headerWrites(const StreakRun& joined) const;
    /// Reads the row in the background when the last read began on a day before `today` or
    /// kReadAgainAfter ago (or later than now), unless a read or write is on its way already.
    void readAgainIfStale(const QDate& today);
    /// The row for `upload` against the cloud's as last read; none when the cloud holds it
    /// already (or a later streak) and its longest streak.
    std::optional<Row> rowFor(const StreakUpload& upload);
    /// Reads `scope`'s row into cloudStreak(); true when it was read.
    QCoro::Task<bool> readRow(SessionScope scope);
    /// The upload `userId` keeps to do, if any; none when the settings cannot be read.
    std::optional<StreakUpload> keptUpload(const QString& userId) const;
    /// Keeps `upload` to do, in place of the user's last one, whose longest streak it takes on.
    void keep(StreakUpload upload);
    /// Forgets `upload` unless a newer done replaced it meanwhile; false when the settings
    /// could not be written.
    bool forget(const StreakUpload& upload);
    /// Sends what the signed-in user keeps to do, in the background, unless it is on its way.
    void sendKeptUploadLater();
    /// A send of what the current session keeps is on its way (one of an ended session is not).
    bool sendingKept() const;
    /// Sends what `scope`'s user keeps to do until the back end takes it or fails; one run per
    /// session at a time.
    QCoro::Task<> sendKeptUpload(SessionScope scope);
    /// The calendar day of `t` in the user's time zone, "yyyy-MM-dd".
    QString localDay(const QDateTime& t) const;
    /// True when the back end took the row.
    QCoro::Task<bool> writeStreak(Row row, SessionScope scope);
    void setSyncing(bool syncing);
    void setLastSyncError(std::optional<QString> error);

    SupabaseManager& m_supabase;
    Clock& m_clock;
    StreakCounter m_ledgerDays;
    UserDefaults& m_userSettings;
    std::optional<StreakData> m_cloudStreak;
    bool m_isSyncing = false;
    std::optional<QString> m_lastSyncError;
    bool m_hasFetchedInitialStreak = false;
    /// When a read of the row last began, by this machine's clock.
    std::optional<QDateTime> m_lastReadAt;
    /// Reads begun, and the latest of them whose row is held.
    quint64 m_readsStarted = 0;
    quint64 m_readApplied = 0;
    /// The send of kept uploads on its way, and the session it sends for.
    struct KeptSend
    {
        quint64 id = 0;
        SessionScope scope;
    };
    std::optional<KeptSend> m_keptSend;
    quint64 m_keptSends = 0;
    /// Each user's upload to do whose settings could not be written, by user id.
    QHash<QString, StreakUpload> m_unsaved;
};

} // namespace ovra
