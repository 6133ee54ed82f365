#pragma once

#include "Async.h"
#include "CancelToken.h"
#include "DecisionType.h"
#include "FocusItem.h"
#include "FocusPipeline.h"
#include "SignalSource.h"
#include "SourceHealthMap.h"
#include "SourceHealthSummary.h"
#include "SourceSyncSteps.h"
#include "StreakCounter.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <optional>

namespace ovra {

class Clock;
class DecisionLedger;
class FeedbackTracker;
class FilterPipeline;
class SenderGraph;
class SignalScorer;
class SourceRegistry;
class UserDefaults;

/// Turns everything the user has connected into the short ranked list of focus items: visits
/// the sources in a fixed order, runs the focus pipeline, publishes and caches the result, and
/// records the user's decisions on the items. The newest sync always wins.
class AttentionEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(
        QVariantList currentFocusItems READ currentFocusItemsForQml NOTIFY currentFocusItemsChanged)
    Q_PROPERTY(QVariantMap sourceHealth READ sourceHealthForQml NOTIFY sourceHealthChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QDateTime lastComputeDate READ lastComputeDateForQml NOTIFY lastComputeDateChanged)

public:
    static constexpr std::chrono::milliseconds kBackgroundSyncInterval{300'000};
    static const QString kCacheKey;

    AttentionEngine(DecisionLedger& ledger, FilterPipeline& filter, SignalScorer& scorer,
                    FeedbackTracker& feedbackTracker, SenderGraph& senderGraph,
                    SourceRegistry& registry, UserDefaults& defaults, const Clock& clock,
                    std::chrono::milliseconds backgroundInterval = kBackgroundSyncInterval,
                    QObject* parent = nullptr);
    /// Runs still in flight end with an empty list at the next turn of the event loop.
    ~AttentionEngine() override;

    /// Starts a sync run and cancels the one before it, whose pending fetches are abandoned and
    /// which publishes nothing. Every caller receives the list of the newest run.
    QCoro::Task<QList<FocusItem>> sync();
    /// Starts the repeating background sync unless it runs already; a tick while a sync is
    /// under way is skipped.
    void startBackgroundSync();
    bool isBackgroundSyncStarted() const { return m_syncTimer.isActive(); }
    /// Stops the timer and any run in flight (nobody is signed in any more).
    void stopBackgroundSync();
    /// Stops any run in flight without starting another.
    void cancelSync();

    void loadCachedFocusItems();
    void saveCachedFocusItems(const QList<FocusItem>& items);
    /// Cancels any sync in flight, then removes the cached list.
    void clearCache();
    /// Sign-out: cancels any sync, clears the cache, the published list, the session order,
    /// the feedback log and the sender graph.
    void clearUserData();

    /// The user's decisions: each goes to the ledger and closes the item's feedback event,
    /// and the item leaves the published list at once.
    void markDone(const Signal& signal);
    void ignore(const Signal& signal);
    void recordDecision(DecisionType type, const Signal& signal,
                        std::optional<QDateTime> snoozeUntil = std::nullopt,
                        std::optional<QString> reminderId = std::nullopt);

    QCoro::Task<QMap<SignalSource, SyncStatus>> refreshSourceHealth();
    std::optional<QDateTime> lastSyncDate(SignalSource source) const;

    bool isLoading() const { return m_activeRuns > 0; }
    const QList<FocusItem>& currentFocusItems() const { return m_currentFocusItems; }
    const QList<FocusItem>& cachedFocusItems() const { return m_cachedFocusItems; }
    std::optional<QDateTime> lastComputeDate() const { return m_lastComputeDate; }
    const QMap<QString, SyncStatus>& sourceHealth() const { return m_health.statuses(); }
    const QStringList& sessionItemOrder() const { return m_pipeline.sessionItemOrder(); }
    QString statusText() const { return m_statusText; }

    QVariantList currentFocusItemsForQml() const;
    QVariantMap sourceHealthForQml() const;
    QDateTime lastComputeDateForQml() const { return m_lastComputeDate.value_or(QDateTime()); }

Q_SIGNALS:
    void isLoadingChanged();
    void currentFocusItemsChanged();
    void cachedFocusItemsChanged();
    void sourceHealthChanged();
    void statusTextChanged();
    void lastComputeDateChanged();
    /// Each status text of a run, as it is sent ("Checking Slack...", "Prioritizing...").
    void syncStatusChanged(const QString& text);

private:
    QCoro::Task<std::optional<QList<FocusItem>>> performRun(RunGeneration::Run run);
    QCoro::Task<std::optional<QList<Signal>>> gatherSignals(RunGeneration::Run run);
    QCoro::Task<QList<FocusItem>> resultOfNewerRun(quint64 runId);
    void publish(const QList<FocusItem>& items);
    void announce(const QString& text);
    /// A decision made at `at`.
    void applyDecision(DecisionType type, const Signal& signal, const QDateTime& at,
                       std::optional<QDateTime> snoozeUntil = std::nullopt,
                       std::optional<QString> reminderId = std::nullopt);
    void setActiveRuns(int count);
    void setCurrentFocusItems(QList<FocusItem> items);
    void onTimerTick();
    QCoro::Task<> runBackgroundSync();

    DecisionLedger& m_ledger;
    FeedbackTracker& m_feedbackTracker;
    SenderGraph& m_senderGraph;
    SourceRegistry& m_registry;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    SourceHealthMap m_health;
    SourceSyncSteps m_steps;
    SourceHealthSummary m_summary;
    FocusPipeline m_pipeline;
    StreakCounter m_streak;

    QList<FocusItem> m_currentFocusItems;
    QList<FocusItem> m_cachedFocusItems;
    std::optional<QDateTime> m_lastComputeDate;
    QString m_statusText;
    int m_activeRuns = 0;
    RunGeneration m_runs;
    // The list the newest run will yield, for callers of runs it replaced.
    async::OneShot<QList<FocusItem>> m_newestResult;
    quint64 m_newestRunId = 0;
    // Cancelled when the engine goes, so nothing waits for a run that will never end.
    CancelToken m_lifetime;
    QTimer m_syncTimer;
};

} // namespace ovra
