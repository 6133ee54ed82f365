#include "StreakSyncManager.h"

#include "Async.h"
#include "Clock.h"
#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"

#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("StreakSyncManager");
const QString kTable = QStringLiteral("user_streaks");

void say(const QString& text)
{
    log::info(kComponent, text);
}

} // namespace

StreakSyncManager::StreakSyncManager(SupabaseManager& supabase, Clock& clock, QObject* parent)
    : QObject(parent), m_supabase(supabase), m_clock(clock)
{}

QCoro::Task<> StreakSyncManager::fetchStreak()
{
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive()) {
        say(QStringLiteral("Not authenticated, skipping fetch"));
        co_return;
    }
    QPointer<StreakSyncManager> self(this);
    // A streak read for a session that ended is nobody's: the reset at sign-out stands.
    const auto over = [&] { return !self || !scope.isActive(); };
    setSyncing(true);
    setLastSyncError(std::nullopt);
    try {
        const QJsonArray rows = co_await m_supabase.client()
                                    .from(kTable)
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("user_id"), scope.userId())
                                    .execute();
        const auto streaks = json::decodeArray<StreakData>(rows, StreakData::fromJson);
        if (over())
            co_return;
        m_cloudStreak = streaks.isEmpty() ? std::nullopt : std::optional(streaks.first());
        m_hasFetchedInitialStreak = true;
        Q_EMIT cloudStreakChanged();
        say(QStringLiteral("Fetched streak: %1 days")
                .arg(m_cloudStreak ? m_cloudStreak->currentStreak : 0));
    } catch (const std::exception& e) {
        if (over())
            co_return;
        say(QStringLiteral("Failed to fetch streak: ") + loggableError(e));
        setLastSyncError(errorDescription(e));
    }
    setSyncing(false);
}

QCoro::Task<> StreakSyncManager::updateStreak(int currentStreak, QDateTime lastCompletionDate,
                                              std::optional<QDateTime> streakStartDate)
{
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive()) {
        say(QStringLiteral("Not authenticated, skipping update"));
        co_return;
    }
    QPointer<StreakSyncManager> self(this);
    if (!m_hasFetchedInitialStreak) {
        // Without the cloud's row the write could lower the longest streak it holds.
        co_await fetchStreak();
        if (!self || !scope.isActive() || !m_hasFetchedInitialStreak)
            co_return;
    }
    co_await writeStreak(currentStreak, std::move(lastCompletionDate), std::move(streakStartDate),
                         scope);
}

QCoro::Task<> StreakSyncManager::writeStreak(int currentStreak, QDateTime lastCompletionDate,
                                             std::optional<QDateTime> streakStartDate,
                                             SessionScope scope)
{
    if (!scope.isActive())
        co_return;
    QPointer<StreakSyncManager> self(this);
    const auto over = [&] { return !self || !scope.isActive(); };
    setSyncing(true);
    setLastSyncError(std::nullopt);
    const int longest = std::max(currentStreak, m_cloudStreak ? m_cloudStreak->longestStreak : 0);
    const QJsonObject row{
        {QStringLiteral("user_id"), scope.userId()},
        {QStringLiteral("current_streak"), currentStreak},
        {QStringLiteral("longest_streak"), longest},
        {QStringLiteral("last_completion_date"), localDay(lastCompletionDate)},
        {QStringLiteral("streak_start_date"),
         streakStartDate ? QJsonValue(localDay(*streakStartDate)) : QJsonValue(QJsonValue::Null)},
    };
    try {
        co_await m_supabase.client().from(kTable).upsert(row, QStringLiteral("user_id")).execute();
    } catch (const std::exception& e) {
        if (over())
            co_return;
        say(QStringLiteral("Failed to update streak: ") + loggableError(e));
        setLastSyncError(errorDescription(e));
        setSyncing(false);
        co_return;
    }
    if (over())
        co_return;
    co_await fetchStreak();
    if (over())
        co_return;
    say(QStringLiteral("Updated streak to %1 days (longest: %2)").arg(currentStreak).arg(longest));
    setSyncing(false);
}

QCoro::Task<> StreakSyncManager::recordCompletion(int currentStreak,
                                                  std::optional<QDateTime> streakStartDate)
{
    QPointer<StreakSyncManager> self(this);
    const SessionScope scope = m_supabase.session().current();
    if (!m_hasFetchedInitialStreak && scope.isActive()) {
        co_await fetchStreak();
        if (!self || !scope.isActive())
            co_return;
    }
    const QDateTime now = m_clock.now();
    int streak = currentStreak;
    // A longer streak in the cloud that is still running comes from another machine (or one
    // before a reinstall): today's completion continues it.
    if (m_cloudStreak && m_cloudStreak->currentStreak > currentStreak && cloudIsCurrent()) {
        const bool today = m_cloudStreak->lastCompletionDate == m_clock.today();
        streak = m_cloudStreak->currentStreak + (today ? 0 : 1);
        streakStartDate = this->streakStartDate(streak);
    }
    co_await updateStreak(streak, now, streakStartDate);
}

QString StreakSyncManager::localDay(const QDateTime& t) const
{
    // The streak counts the user's own calendar days; a UTC date would move a completion made
    // before or after midnight UTC to another day than the one it counted for.
    return m_clock.local(t).date().toString(Qt::ISODate);
}

bool StreakSyncManager::cloudIsCurrent() const
{
    if (!m_cloudStreak || !m_cloudStreak->lastCompletionDate)
        return false;
    return *m_cloudStreak->lastCompletionDate >= m_clock.today().addDays(-1);
}

int StreakSyncManager::reconcile(int localStreak, std::optional<QDateTime> lastCompletionDate)
{
    if (!m_hasFetchedInitialStreak || !m_cloudStreak)
        return localStreak;
    if (m_cloudStreak->currentStreak >= localStreak)
        return cloudIsCurrent() ? m_cloudStreak->currentStreak : localStreak;
    async::spawn(this,
                 updateStreak(localStreak, lastCompletionDate.value_or(m_clock.now()),
                              streakStartDate(localStreak)),
                 QStringLiteral("streak update"));
    return localStreak;
}

std::optional<QDateTime> StreakSyncManager::streakStartDate(int streak) const
{
    if (streak < 1)
        return std::nullopt;
    return m_clock.startOfDay(m_clock.today().addDays(1 - streak));
}

void StreakSyncManager::resetForSignOut()
{
    setSyncing(false);
    m_cloudStreak.reset();
    m_hasFetchedInitialStreak = false;
    Q_EMIT cloudStreakChanged();
    setLastSyncError(std::nullopt);
}

void StreakSyncManager::setSyncing(bool syncing)
{
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    Q_EMIT isSyncingChanged();
}

void StreakSyncManager::setLastSyncError(std::optional<QString> error)
{
    if (m_lastSyncError == error)
        return;
    m_lastSyncError = std::move(error);
    Q_EMIT lastSyncErrorChanged();
}

} // namespace ovra
