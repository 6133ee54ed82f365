#include "StreakSyncManager.h"

#include "Async.h"
#include "Clock.h"
#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "Sqlite.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"
#include "UserDefaults.h"

#include <QJsonDocument>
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

StreakSyncManager::StreakSyncManager(SupabaseManager& supabase, DecisionLedger& ledger,
                                     Clock& clock, UserDefaults& userSettings, QObject* parent)
    : QObject(parent), m_supabase(supabase), m_clock(clock), m_ledgerDays(ledger, clock),
      m_userSettings(userSettings)
{
    // The session's refresh passes again after the back end was out of reach.
    connect(&m_supabase, &SupabaseManager::backEndUnreachableChanged, this, [this] {
        if (!m_supabase.backEndUnreachable())
            sendKeptUploadLater();
    });
}

QCoro::Task<> StreakSyncManager::fetchStreak()
{
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive()) {
        say(QStringLiteral("Not authenticated, skipping fetch"));
        co_return;
    }
    QPointer<StreakSyncManager> self(this);
    const bool fetched = co_await readRow(scope);
    // The back end answers: what the user keeps to send goes now.
    if (self && fetched)
        sendKeptUploadLater();
}

QCoro::Task<bool> StreakSyncManager::readRow(SessionScope scope)
{
    QPointer<StreakSyncManager> self(this);
    // A streak read for a session that ended is nobody's: the reset at sign-out stands.
    const auto over = [&] { return !self || !scope.isActive(); };
    const quint64 read = ++m_readsStarted;
    m_lastReadAt = m_clock.now();
    setSyncing(true);
    setLastSyncError(std::nullopt);
    bool fetched = false;
    try {
        const QJsonArray rows = co_await m_supabase.client()
                                    .from(kTable)
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("user_id"), scope.userId())
                                    .execute();
        const auto streaks = json::decodeArray<StreakData>(rows, StreakData::fromJson);
        if (over())
            co_return false;
        // Reads that overlap (a header's and a done's) may be answered out of turn: one started
        // before the row held was read says nothing newer.
        if (read > m_readApplied) {
            m_readApplied = read;
            auto row = streaks.isEmpty() ? std::nullopt : std::optional(streaks.first());
            const bool changed = !m_hasFetchedInitialStreak || row != m_cloudStreak;
            m_cloudStreak = std::move(row);
            m_hasFetchedInitialStreak = true;
            Q_EMIT cloudStreakChanged();
            if (changed)
                Q_EMIT cloudRowChanged();
        }
        say(QStringLiteral("Fetched streak: %1 days")
                .arg(m_cloudStreak ? m_cloudStreak->currentStreak : 0));
        fetched = true;
    } catch (const std::exception& e) {
        if (over())
            co_return false;
        say(QStringLiteral("Failed to fetch streak: ") + loggableError(e));
        setLastSyncError(errorDescription(e));
    }
    setSyncing(false);
    co_return fetched;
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
    // Named, not built in the co_await: g++ 12 destroys the members of an aggregate made there
    // twice (a QDateTime of this row was freed by both frames).
    Row row{currentStreak, currentStreak, std::move(lastCompletionDate),
            std::move(streakStartDate)};
    co_await writeStreak(std::move(row), scope);
}

QCoro::Task<bool> StreakSyncManager::writeStreak(Row row, SessionScope scope)
{
    if (!scope.isActive())
        co_return false;
    QPointer<StreakSyncManager> self(this);
    const auto over = [&] { return !self || !scope.isActive(); };
    setSyncing(true);
    setLastSyncError(std::nullopt);
    const int currentStreak = row.currentStreak;
    const int longest = std::max(
        {currentStreak, row.longestStreak, m_cloudStreak ? m_cloudStreak->longestStreak : 0});
    const QJsonObject sent{
        {QStringLiteral("user_id"), scope.userId()},
        {QStringLiteral("current_streak"), currentStreak},
        {QStringLiteral("longest_streak"), longest},
        {QStringLiteral("last_completion_date"), localDay(row.lastCompletionDate)},
        {QStringLiteral("streak_start_date"), row.streakStartDate
                                                  ? QJsonValue(localDay(*row.streakStartDate))
                                                  : QJsonValue(QJsonValue::Null)},
    };
    try {
        co_await m_supabase.client().from(kTable).upsert(sent, QStringLiteral("user_id")).execute();
    } catch (const std::exception& e) {
        if (over())
            co_return false;
        say(QStringLiteral("Failed to update streak: ") + loggableError(e));
        setLastSyncError(errorDescription(e));
        setSyncing(false);
        co_return false;
    }
    if (over())
        co_return true;
    co_await fetchStreak();
    if (over())
        co_return true;
    say(QStringLiteral("Updated streak to %1 days (longest: %2)").arg(currentStreak).arg(longest));
    setSyncing(false);
    co_return true;
}

QCoro::Task<> StreakSyncManager::recordCompletion(int currentStreak, QDateTime completedAt,
                                                  std::optional<QDateTime> streakStartDate)
{
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive()) {
        say(QStringLiteral("Not authenticated, skipping update"));
        co_return;
    }
    // Kept before it is sent: a session that ends on the way (the back end refusing it) takes
    // the user's settings with it, and the upload waits there for their next session.
    StreakUpload upload{scope.userId(), currentStreak, m_clock.local(completedAt).date(),
                        streakStartDate ? std::optional(m_clock.local(*streakStartDate).date())
                                        : std::nullopt,
                        currentStreak};
    // The streak it makes with the cloud's as last read is the longest yet too, should a later
    // done replace it before it is sent.
    if (m_hasFetchedInitialStreak)
        upload.longestStreak = std::max(
            upload.longestStreak, joinedWithCloud({currentStreak, upload.completionDay}).count);
    keep(std::move(upload));
    co_await sendKeptUpload(scope);
}

QCoro::Task<> StreakSyncManager::sendKeptUpload(SessionScope scope)
{
    if (sendingKept() || !scope.isActive())
        co_return;
    QPointer<StreakSyncManager> self(this);
    const auto over = [&] { return !self || !scope.isActive(); };
    const quint64 send = ++m_keptSends;
    m_keptSend = KeptSend{send, scope};
    // A done made while one is on its way replaces what is kept, and goes next.
    while (const auto upload = keptUpload(scope.userId())) {
        // Judged against the row as it is now: another machine may have written since it was
        // last read (before an outage, say).
        const bool read = co_await readRow(scope);
        if (over() || !read)
            break;
        if (const auto row = rowFor(*upload)) {
            const bool written = co_await writeStreak(*row, scope);
            if (over() || !written)
                break;
        }
        if (!forget(*upload))
            break;
    }
    if (!self)
        co_return;
    // A send of an ended session leaves the next session's own send alone.
    if (m_keptSend && m_keptSend->id == send)
        m_keptSend.reset();
    if (scope.isActive() && keptUpload(scope.userId()))
        say(QStringLiteral("Streak upload kept until the back end takes it"));
}

void StreakSyncManager::sendKeptUploadLater()
{
    const SessionScope scope = m_supabase.session().current();
    if (sendingKept() || !scope.isActive() || !keptUpload(scope.userId()))
        return;
    async::spawn(this, sendKeptUpload(scope), QStringLiteral("kept streak upload"));
}

bool StreakSyncManager::sendingKept() const
{
    // Only one session is active at a time: the send of one that ended holds back nothing.
    return m_keptSend && m_keptSend->scope.isActive();
}

std::optional<StreakSyncManager::Row> StreakSyncManager::rowFor(const StreakUpload& upload)
{
    const StreakRun own{upload.currentStreak, upload.completionDay};
    const StreakRun cloud = cloudRun();
    // Another machine's days (or those before a reinstall) and this one's make one streak. Sent
    // late, a done takes nothing back the cloud learnt since, and what it holds needs no write.
    const StreakRun joined = joinedWithCloud(own);
    const auto startOf = [&](const std::optional<QDate>& day) {
        return day ? std::optional(m_clock.startOfDay(*day)) : std::nullopt;
    };
    if (joined.isAheadOf(cloud)) {
        const std::optional<QDate> start =
            joined == own ? upload.streakStartDay : std::optional(joined.firstDay());
        return Row{joined.count, upload.longestStreak, m_clock.startOfDay(joined.lastDay),
                   startOf(start)};
    }
    // The done's own row: the back end keeps the later streak it holds, and takes the longest.
    if (upload.longestStreak > (m_cloudStreak ? m_cloudStreak->longestStreak : 0))
        return Row{own.count, upload.longestStreak, m_clock.startOfDay(own.lastDay),
                   startOf(upload.streakStartDay)};
    return std::nullopt;
}

std::optional<StreakUpload> StreakSyncManager::keptUpload(const QString& userId) const
{
    if (const auto unsaved = m_unsaved.constFind(userId); unsaved != m_unsaved.cend())
        return *unsaved;
    std::optional<QByteArray> data;
    try {
        data = m_userSettings.data(kKeptUploadKey);
    } catch (const SqliteError& e) {
        // Settings that cannot be read (a damaged file) keep nothing to send; the header and the
        // back end's return go on without it.
        log::warning(kComponent, QStringLiteral("Could not read the kept streak upload: %1")
                                     .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    if (!data)
        return std::nullopt;
    try {
        StreakUpload upload = StreakUpload::fromJson(json::parseObject(*data));
        // Only its own user sends it.
        if (upload.userId == userId)
            return upload;
    } catch (const DecodeError&) {
        // Unreadable, it is as if nothing were kept; the next done writes over it.
    }
    return std::nullopt;
}

void StreakSyncManager::keep(StreakUpload upload)
{
    // The done it replaces may have been the longest streak yet, and never sent.
    if (const auto replaced = keptUpload(upload.userId))
        upload.longestStreak = std::max(upload.longestStreak, replaced->longestStreak);
    m_unsaved.remove(upload.userId);
    // Settings that cannot be written keep it for this run only, beside other users' uploads.
    if (!m_userSettings.tryTransaction(kComponent, [&] {
            m_userSettings.setData(kKeptUploadKey,
                                   QJsonDocument(upload.toJson()).toJson(QJsonDocument::Compact));
        }))
        m_unsaved.insert(upload.userId, upload);
}

bool StreakSyncManager::forget(const StreakUpload& upload)
{
    if (const auto unsaved = m_unsaved.constFind(upload.userId); unsaved != m_unsaved.cend()) {
        // A newer done of the user replaced it meanwhile otherwise.
        if (*unsaved == upload)
            m_unsaved.erase(unsaved);
        return true;
    }
    if (keptUpload(upload.userId) != upload)
        return true;
    return m_userSettings.tryTransaction(kComponent,
                                         [&] { m_userSettings.remove(kKeptUploadKey); });
}

QString StreakSyncManager::localDay(const QDateTime& t) const
{
    // The streak counts the user's own calendar days; a UTC date would move a completion made
    // before or after midnight UTC to another day than the one it counted for.
    return m_clock.local(t).date().toString(Qt::ISODate);
}

StreakRun StreakSyncManager::cloudRun() const
{
    if (!m_cloudStreak)
        return {};
    return {m_cloudStreak->currentStreak, m_cloudStreak->lastCompletionDate.value_or(QDate())};
}

StreakRun StreakSyncManager::joinedWithCloud(const StreakRun& local)
{
    StreakRun joined = local.joinedWith(cloudRun());
    // The row holds one run: a done that left a day without one before it dropped the earlier
    // run, which a machine in a zone behind may then have continued into that day. This machine's
    // own days before the row's first are joined again.
    if (!joined.isEmpty())
        joined.count += m_ledgerDays.runEndingOn(joined.firstDay().addDays(-1));
    return joined;
}

int StreakSyncManager::reconcile(int localStreak, std::optional<QDateTime> lastCompletionDate,
                                 std::optional<QDate> today)
{
    sendKeptUploadLater();
    const QDate day = today.value_or(m_clock.today());
    // The row as last read; another machine may have written since, which the read started
    // here brings for the next count.
    const int shown = m_hasFetchedInitialStreak
                          ? reconcileWithCloud(localStreak, lastCompletionDate, day)
                          : localStreak;
    readAgainIfStale(day);
    return shown;
}

int StreakSyncManager::reconcileWithCloud(int localStreak,
                                          const std::optional<QDateTime>& lastCompletionDate,
                                          const QDate& today)
{
    if (!m_cloudStreak)
        return localStreak;
    const QDate yesterday = today.addDays(-1);
    // Without a done today the local streak runs through yesterday.
    const StreakRun local{
        localStreak, lastCompletionDate ? m_clock.local(*lastCompletionDate).date() : yesterday};
    const StreakRun joined = joinedWithCloud(local);
    if (headerWrites(joined)) {
        async::spawn(this,
                     updateStreak(joined.count, m_clock.startOfDay(joined.lastDay),
                                  m_clock.startOfDay(joined.firstDay())),
                     QStringLiteral("streak update"));
    }
    return !joined.isEmpty() && joined.lastDay >= yesterday ? joined.count : localStreak;
}

void StreakSyncManager::readAgainIfStale(const QDate& today)
{
    // A write ends with a read, and a kept upload's send begins with one. A read that failed
    // (the back end out of reach at sign-in) counts too, so it is tried again no more often;
    // before any, the session's own fetch is to come.
    if (!m_lastReadAt || m_isSyncing || sendingKept())
        return;
    const qint64 age = m_lastReadAt->msecsTo(m_clock.now());
    // A clock set back since reads again too.
    const bool old = age < 0 || age >= std::chrono::milliseconds(kReadAgainAfter).count();
    if (!old && m_clock.local(*m_lastReadAt).date() >= today)
        return;
    async::spawn(this, fetchStreak(), QStringLiteral("streak read"));
}

bool StreakSyncManager::headerWrites(const StreakRun& joined) const
{
    const StreakRun cloud = cloudRun();
    // Only a cloud streak shorter than the joined one is written over; a longer one that has
    // ended stays until the next done. The joined streak ends no earlier than the cloud's (a day
    // this machine has not reached yet, when a machine in a zone ahead wrote it), so the back end
    // takes the write, and the next build finds nothing to write.
    if (joined.count <= cloud.count || !joined.isAheadOf(cloud))
        return false;
    // A kept upload carries the day of its done; it goes first.
    const SessionScope scope = m_supabase.session().current();
    return scope.isActive() && !keptUpload(scope.userId());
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
    m_lastReadAt.reset();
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
