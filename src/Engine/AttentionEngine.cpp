#include "AttentionEngine.h"

#include "Clock.h"
#include "DecisionLedger.h"
#include "Error.h"
#include "FeedbackTracker.h"
#include "FilterPipeline.h"
#include "Log.h"
#include "SenderGraph.h"
#include "SignalScorer.h"
#include "SourceRegistry.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>
#include <variant>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AttentionEngine");

void say(const QString& text)
{
    log::info(kComponent, text);
}

// Waiting for a newer run has no deadline of its own: every run ends with a result.
constexpr std::chrono::hours kNoDeadline{24};

struct Step
{
    QString text;
    std::variant<SyncProvider, LocalSourceKind> source;
};

// The order in which a sync visits the sources, with the status text sent before each.
const QList<Step>& steps()
{
    static const QList<Step> list = {
        {QStringLiteral("Checking email..."), SyncProvider::googleCalendar},
        {QStringLiteral("Checking Slack..."), SyncProvider::slack},
        {QStringLiteral("Checking messages..."), LocalSourceKind::messages},
        {QStringLiteral("Checking Notion..."), SyncProvider::notion},
        {QStringLiteral("Checking Linear..."), SyncProvider::linear},
        {QStringLiteral("Checking Microsoft..."), SyncProvider::microsoft},
        {QStringLiteral("Checking IMAP email..."), SyncProvider::imap},
        {QStringLiteral("Checking Reminders..."), LocalSourceKind::appleReminders},
        {QStringLiteral("Checking Calendar..."), LocalSourceKind::appleCalendar},
        {QStringLiteral("Checking Todoist..."), SyncProvider::todoist},
        {QStringLiteral("Checking local mail..."), LocalSourceKind::appleMail},
        {QStringLiteral("Checking TickTick..."), SyncProvider::tickTick},
    };
    return list;
}

void logAppleCalendarSignals(const QList<Signal>& signalList)
{
    // A line per signal is built only when it will be written: formatting and redacting
    // thousands of them would cost more than the sync itself.
    if (!log::category(kComponent).isInfoEnabled())
        return;
    for (const Signal& signal : signalList) {
        const QString meeting =
            signal.meetingDate
                ? signal.meetingDate->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))
                : QStringLiteral("nil");
        say(QStringLiteral("Apple Calendar signal: %1 | meetingDate: %2")
                .arg(redact::text(signal.title), meeting));
    }
}

// The feedback log's outcome of a decision. A reminder has none of its own; like a snooze it
// puts the item off to a time the user chose. Reopening is not a decision about a shown item.
std::optional<UserAction> feedbackActionFor(DecisionType type)
{
    switch (type) {
    case DecisionType::done:
        return UserAction::markedDone;
    case DecisionType::ignored:
        return UserAction::ignored;
    case DecisionType::snoozed:
    case DecisionType::reminded:
        return UserAction::snoozed;
    case DecisionType::reopened:
        break;
    }
    return std::nullopt;
}

// Holds the recorder for as long as the back end is being reached.
QCoro::Task<> recordStreak(std::shared_ptr<StreakRecorder> recorder, int streak,
                           QDateTime completedAt, std::optional<QDateTime> start)
{
    co_await recorder->recordCompletion(streak, std::move(completedAt), std::move(start));
}

} // namespace

const QString AttentionEngine::kCacheKey = QStringLiteral("cachedFocusItems_v1");

AttentionEngine::AttentionEngine(DecisionLedger& ledger, FilterPipeline& filter,
                                 SignalScorer& scorer, FeedbackTracker& feedbackTracker,
                                 SenderGraph& senderGraph, SourceRegistry& registry,
                                 UserDefaults& defaults, const Clock& clock,
                                 std::chrono::milliseconds backgroundInterval, QObject* parent)
    : QObject(parent), m_ledger(ledger), m_feedbackTracker(feedbackTracker),
      m_senderGraph(senderGraph), m_registry(registry), m_defaults(defaults), m_clock(clock),
      m_steps(registry, m_health), m_summary(registry, m_health),
      m_pipeline(ledger, filter, scorer, feedbackTracker, clock), m_streak(ledger, clock),
      m_syncTimer(this)
{
    m_syncTimer.setObjectName(QStringLiteral("backgroundSync"));
    m_health.onStatusChanged = [this] { Q_EMIT sourceHealthChanged(); };
    m_syncTimer.setInterval(backgroundInterval);
    connect(&m_syncTimer, &QTimer::timeout, this, &AttentionEngine::onTimerTick);
    loadCachedFocusItems();
    // Turns yesterday's untouched items into ignored ones once the event loop runs.
    FeedbackTracker* tracker = &m_feedbackTracker;
    QTimer::singleShot(0, this, [tracker] { tracker->markStaleAsIgnored(); });
}

AttentionEngine::~AttentionEngine()
{
    m_runs.cancel();
    m_lifetime.cancel();
}

QCoro::Task<QList<FocusItem>> AttentionEngine::sync()
{
    const RunGeneration::Run run = m_runs.begin();
    async::OneShot<QList<FocusItem>> result;
    m_newestResult = result;
    m_newestRunId = run.id;
    QPointer<AttentionEngine> self(this);
    setActiveRuns(m_activeRuns + 1);

    std::optional<QList<FocusItem>> items;
    try {
        items = co_await performRun(run);
    } catch (...) {
        // A run that fails still ends: the next tick syncs again and waiting callers get the
        // cached list.
        log::error(kComponent,
                   QStringLiteral("Sync failed: ") + describeError(std::current_exception()));
        items = m_cachedFocusItems;
    }
    if (!self)
        co_return {};
    setActiveRuns(m_activeRuns - 1);
    if (!items)
        items = co_await resultOfNewerRun(run.id);
    result.fulfill(*items);
    co_return *items;
}

QCoro::Task<QList<FocusItem>> AttentionEngine::resultOfNewerRun(quint64 runId)
{
    // Cancelled with no run after it (sign-out): nothing newer will come, and the list stays as
    // published. The cache may still hold items decided since it was written. A copy: QCoro 0.8
    // moves from a returned lvalue.
    if (m_newestRunId == runId)
        co_return QList<FocusItem>(m_currentFocusItems);
    QPointer<AttentionEngine> self(this);
    const async::OneShot<QList<FocusItem>> newer = m_newestResult;
    std::optional<QList<FocusItem>> items = co_await newer.wait(kNoDeadline, m_lifetime);
    if (!self)
        co_return {};
    co_return items.value_or(m_cachedFocusItems);
}

QCoro::Task<std::optional<QList<FocusItem>>> AttentionEngine::performRun(RunGeneration::Run run)
{
    QPointer<AttentionEngine> self(this);
    // The run starts on the next turn of the event loop, so back-to-back calls run only once.
    co_await async::sleep(std::chrono::milliseconds(0), run.token);
    if (!self || !m_runs.isCurrent(run))
        co_return std::nullopt;

    m_ledger.clearExpiredSnoozes();
    std::optional<QList<Signal>> gathered = co_await gatherSignals(run);
    if (!self || !gathered)
        co_return std::nullopt;

    const QList<FocusItem> scored = co_await m_pipeline.rank(
        std::move(*gathered), [this] { announce(QStringLiteral("Prioritizing...")); }, run.token);
    if (!self || !m_runs.isCurrent(run))
        co_return std::nullopt;

    const QList<FocusItem> items = m_pipeline.applySessionOrder(m_pipeline.withoutDecided(scored));
    m_pipeline.recordSurfaced(items);
    publish(items);
    co_return std::move(items);
}

QCoro::Task<std::optional<QList<Signal>>> AttentionEngine::gatherSignals(RunGeneration::Run run)
{
    QPointer<AttentionEngine> self(this);
    std::vector<QList<Signal>> parts;
    parts.reserve(size_t(steps().size()));
    for (const Step& step : steps()) {
        std::optional<QList<Signal>> got;
        if (const auto* provider = std::get_if<SyncProvider>(&step.source)) {
            announce(step.text);
            got = co_await m_steps.syncProvider(*provider, run.token);
        } else if (const auto kind = std::get<LocalSourceKind>(step.source);
                   kind == LocalSourceKind::messages) {
            const bool connected = co_await m_steps.messagesConnected();
            if (!self || !m_runs.isCurrent(run))
                co_return std::nullopt;
            if (!connected)
                continue;
            announce(step.text);
            got = co_await m_steps.syncMessages(run.token);
        } else {
            announce(step.text);
            got = co_await m_steps.syncLocal(kind, run.token);
            if (got && kind == LocalSourceKind::appleCalendar)
                logAppleCalendarSignals(*got);
        }
        // A newer run (or sign-out) took over: stop here and leave everything to it.
        if (!self || !got || !m_runs.isCurrent(run))
            co_return std::nullopt;
        parts.push_back(std::move(*got));
    }
    co_return Signal::joined(std::move(parts));
}

void AttentionEngine::publish(const QList<FocusItem>& items)
{
    setCurrentFocusItems(items);
    m_lastComputeDate = m_clock.now();
    Q_EMIT lastComputeDateChanged();
    saveCachedFocusItems(items);
}

void AttentionEngine::announce(const QString& text)
{
    if (m_statusText != text) {
        m_statusText = text;
        Q_EMIT statusTextChanged();
    }
    Q_EMIT syncStatusChanged(text);
}

void AttentionEngine::setActiveRuns(int count)
{
    const bool wasLoading = isLoading();
    m_activeRuns = count;
    if (wasLoading != isLoading())
        Q_EMIT isLoadingChanged();
}

void AttentionEngine::setCurrentFocusItems(QList<FocusItem> items)
{
    m_currentFocusItems = std::move(items);
    Q_EMIT currentFocusItemsChanged();
}

void AttentionEngine::startBackgroundSync()
{
    if (m_syncTimer.isActive())
        return;
    m_syncTimer.start();
    say(QStringLiteral("Background sync started (5 min interval)"));
}

void AttentionEngine::stopBackgroundSync()
{
    const bool wasStarted = m_syncTimer.isActive();
    m_syncTimer.stop();
    cancelSync();
    if (wasStarted)
        say(QStringLiteral("Background sync stopped"));
}

void AttentionEngine::onTimerTick()
{
    // A tick never stacks a run on one still going (nor cancels a sync a screen asked for).
    if (isLoading())
        return;
    async::spawn(this, runBackgroundSync(), QStringLiteral("Background sync"));
}

QCoro::Task<> AttentionEngine::runBackgroundSync()
{
    co_await sync();
}

void AttentionEngine::cancelSync()
{
    m_runs.cancel();
}

void AttentionEngine::loadCachedFocusItems()
{
    const std::optional<QByteArray> data = m_defaults.data(kCacheKey);
    if (!data)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray())
        return;
    QList<FocusItem> items;
    try {
        items = FocusItem::listFromJson(document.array());
    } catch (...) {
        // An entry that no longer decodes is ignored; the next save replaces it.
        return;
    }
    m_cachedFocusItems = items;
    Q_EMIT cachedFocusItemsChanged();
    setCurrentFocusItems(items);
    say(QStringLiteral("Loaded %1 cached items").arg(items.size()));
}

void AttentionEngine::saveCachedFocusItems(const QList<FocusItem>& items)
{
    // A cache that cannot be written (a full disk) leaves the published list as it is.
    const QByteArray data =
        QJsonDocument(FocusItem::listToJson(items)).toJson(QJsonDocument::Compact);
    if (!m_defaults.tryTransaction(QStringLiteral("the focus-item cache"),
                                   [&] { m_defaults.setData(kCacheKey, data); }))
        return;
    m_cachedFocusItems = items;
    Q_EMIT cachedFocusItemsChanged();
    say(QStringLiteral("Saved %1 items to cache").arg(items.size()));
}

void AttentionEngine::clearCache()
{
    // A run still in flight must not write the signed-out user's items back.
    cancelSync();
    m_defaults.remove(kCacheKey);
    m_cachedFocusItems.clear();
    Q_EMIT cachedFocusItemsChanged();
    say(QStringLiteral("Cache cleared"));
}

void AttentionEngine::clearUserData()
{
    clearCache();
    setCurrentFocusItems({});
    m_pipeline.resetSession();
    m_feedbackTracker.clearAllData();
    m_senderGraph.clearAllData();
}

void AttentionEngine::markDone(const Signal& signal)
{
    // One reading of the clock: the done, its streak and its upload are all of the done's own
    // day, though midnight may pass meanwhile or before the upload runs.
    const QDateTime completedAt = m_clock.now();
    applyDecision(DecisionType::done, signal, completedAt);
    const QDate day = m_clock.local(completedAt).date();
    const int streak = m_streak.runEndingOn(day);
    const std::optional<QDateTime> start = m_streak.streakStartDate(streak, day);
    std::shared_ptr<StreakRecorder> recorder = m_registry.streakRecorder();
    if (!recorder)
        return;
    // After markDone has returned; the back end is reached in the background.
    QTimer::singleShot(0, this, [this, recorder, streak, completedAt, start] {
        async::spawn(this, recordStreak(recorder, streak, completedAt, start),
                     QStringLiteral("Streak update"));
    });
}

void AttentionEngine::ignore(const Signal& signal)
{
    recordDecision(DecisionType::ignored, signal);
}

void AttentionEngine::recordDecision(DecisionType type, const Signal& signal,
                                     std::optional<QDateTime> snoozeUntil,
                                     std::optional<QString> reminderId)
{
    applyDecision(type, signal, m_clock.now(), std::move(snoozeUntil), std::move(reminderId));
}

void AttentionEngine::applyDecision(DecisionType type, const Signal& signal, const QDateTime& at,
                                    std::optional<QDateTime> snoozeUntil,
                                    std::optional<QString> reminderId)
{
    if (type == DecisionType::snoozed && !snoozeUntil) {
        say(QStringLiteral("Snooze requires snoozeUntil date"));
        return;
    }
    if (type == DecisionType::reminded && !reminderId) {
        say(QStringLiteral("Remind requires reminderId"));
        return;
    }
    if (type == DecisionType::reopened) {
        say(QStringLiteral("Use DecisionLedger.reopen() for reopening"));
        return;
    }
    Decision decision;
    decision.id = QUuid::createUuid();
    decision.key = signal.key;
    decision.type = type;
    decision.timestamp = at;
    if (type == DecisionType::snoozed)
        decision.snoozeUntil = snoozeUntil;
    if (type == DecisionType::reminded)
        decision.reminderId = reminderId;
    decision.signalTitle = signal.title;
    decision.signalSnippet = signal.snippet;
    decision.participants = signal.participants;
    m_ledger.apply(decision);
    if (const std::optional<UserAction> action = feedbackActionFor(type))
        m_feedbackTracker.recordAction(signal.id(), *action);

    const QString id = signal.key.stableString();
    QList<FocusItem> remaining = m_currentFocusItems;
    const auto removed = remaining.removeIf(
        [&id](const FocusItem& item) { return item.signal.key.stableString() == id; });
    if (removed > 0)
        setCurrentFocusItems(std::move(remaining));
    m_pipeline.forget(id);
}

QCoro::Task<QMap<SignalSource, SyncStatus>> AttentionEngine::refreshSourceHealth()
{
    return m_summary.refreshSourceHealth();
}

std::optional<QDateTime> AttentionEngine::lastSyncDate(SignalSource source) const
{
    return m_summary.lastSyncDate(source);
}

QVariantList AttentionEngine::currentFocusItemsForQml() const
{
    QVariantList list;
    for (const FocusItem& item : m_currentFocusItems)
        list.append(item.toJson().toVariantMap());
    return list;
}

QVariantMap AttentionEngine::sourceHealthForQml() const
{
    QVariantMap map;
    for (auto it = m_health.statuses().cbegin(); it != m_health.statuses().cend(); ++it)
        map.insert(it.key(), it.value().description());
    return map;
}

} // namespace ovra
