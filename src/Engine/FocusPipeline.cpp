#include "FocusPipeline.h"

#include "Clock.h"
#include "DecisionLedger.h"
#include "FeedbackTracker.h"
#include "FilterPipeline.h"
#include "Log.h"
#include "SenderGraph.h"
#include "SignalScorer.h"

#include <QHash>
#include <algorithm>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AttentionEngine");

void say(const QString& text)
{
    log::info(kComponent, text);
}

// Later runs carry a breakdown made from the confidence alone.
FocusItem reranked(const FocusItem& item, int rank)
{
    FocusItem result;
    result.id = item.signal.key.stableString();
    result.signal = item.signal;
    result.rank = rank;
    result.whyItMatters = item.whyItMatters;
    result.confidence = item.confidence;
    const int score = static_cast<int>(item.confidence * 100.0);
    result.scoringBreakdown.baseScore = score;
    result.scoringBreakdown.finalScore = score;
    return result;
}

// Whether a decision keeps its signal out of the list for now.
bool holdsBack(const Decision& decision, const QDateTime& now)
{
    switch (decision.type) {
    case DecisionType::done:
    case DecisionType::ignored:
        return true;
    case DecisionType::snoozed:
        return decision.snoozeUntil && now < *decision.snoozeUntil;
    case DecisionType::reminded:
    case DecisionType::reopened:
        break;
    }
    return false;
}

} // namespace

FocusPipeline::FocusPipeline(DecisionLedger& ledger, FilterPipeline& filter, SignalScorer& scorer,
                             FeedbackTracker& feedbackTracker, const Clock& clock)
    : m_ledger(ledger), m_filter(filter), m_scorer(scorer), m_feedbackTracker(feedbackTracker),
      m_clock(clock)
{}

QCoro::Task<QList<FocusItem>>
FocusPipeline::rank(QList<Signal> gathered, std::function<void()> prioritizing, CancelToken token)
{
    say(QStringLiteral("Gathered %1 signals from all sources").arg(gathered.size()));
    ledgerGate(gathered);
    hardExclusion(gathered);
    filterRules(gathered);
    // One line per signal: built only when it will be written.
    if (log::category(kComponent).isInfoEnabled()) {
        for (const Signal& signal : std::as_const(gathered)) {
            if (signal.source == SignalSource::appleCalendar)
                say(QStringLiteral("Apple Calendar passed filter: ") + redact::text(signal.title));
        }
    }
    if (prioritizing)
        prioritizing();
    const QList<FocusItem> scored =
        co_await m_scorer.score(std::move(gathered), m_clock.now(), token);
    say(QStringLiteral("Scored to %1 focus items").arg(scored.size()));
    co_return std::move(scored);
}

void FocusPipeline::ledgerGate(QList<Signal>& signalList)
{
    const QDateTime now = m_clock.now();
    signalList.removeIf([this, &now](const Signal& signal) {
        const std::optional<Decision> decision = m_ledger.decision(signal.key);
        if (!decision)
            return false;
        if (holdsBack(*decision, now))
            return true;
        // A snooze without a wake-up time, or one whose time has come, is over.
        if (decision->type == DecisionType::snoozed)
            m_ledger.remove(signal.key);
        return false;
    });
    say(QStringLiteral("After ledger gate: %1 signals").arg(signalList.size()));
}

void FocusPipeline::hardExclusion(QList<Signal>& signalList) const
{
    const qsizetype dropped = signalList.removeIf(
        [this](const Signal& signal) { return m_filter.isHardExcluded(signal); });
    if (dropped > 0)
        say(QStringLiteral("⛔ Hard excluded %1 promotional/bulk signals").arg(dropped));
    say(QStringLiteral("After hard exclusion gate: %1 signals").arg(signalList.size()));
}

void FocusPipeline::filterRules(QList<Signal>& signalList) const
{
    signalList.removeIf([this](const Signal& signal) {
        return m_filter.resultFor(signal).decision == SignalFilterDecision::exclude;
    });
    say(QStringLiteral("After filter pipeline: %1 signals").arg(signalList.size()));
}

QList<FocusItem> FocusPipeline::applySessionOrder(const QList<FocusItem>& scored)
{
    if (m_sessionItemOrder.isEmpty()) {
        for (const FocusItem& item : scored)
            m_sessionItemOrder.append(item.id);
        return scored;
    }

    QHash<QString, FocusItem> byId;
    for (const FocusItem& item : scored)
        byId.insert(item.id, item);

    QList<FocusItem> ordered;
    for (const QString& id : std::as_const(m_sessionItemOrder)) {
        if (const auto it = byId.constFind(id); it != byId.constEnd()) {
            ordered.append(*it);
            byId.erase(it);
        }
    }

    QList<FocusItem> newcomers;
    for (const FocusItem& item : scored) {
        if (const auto it = byId.constFind(item.id); it != byId.constEnd()) {
            newcomers.append(*it);
            byId.erase(it);
        }
    }
    std::stable_sort(
        newcomers.begin(), newcomers.end(),
        [](const FocusItem& a, const FocusItem& b) { return a.confidence > b.confidence; });

    // Only a strong newcomer may move ahead of items the user has already seen.
    constexpr double kJumpAbove = 0.8;
    for (const FocusItem& newcomer : std::as_const(newcomers)) {
        auto position = ordered.end();
        if (newcomer.confidence > kJumpAbove) {
            position = std::find_if(ordered.begin(), ordered.end(), [&](const FocusItem& item) {
                return item.confidence < newcomer.confidence;
            });
        }
        ordered.insert(position, newcomer);
    }

    m_sessionItemOrder.clear();
    QList<FocusItem> result;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        result.append(reranked(ordered[i], int(i) + 1));
        m_sessionItemOrder.append(result.last().id);
    }
    return result;
}

QList<FocusItem> FocusPipeline::withoutDecided(const QList<FocusItem>& scored) const
{
    // The gate ran before scoring; an answer given since then must not bring the item back.
    const QDateTime now = m_clock.now();
    QList<FocusItem> kept;
    kept.reserve(scored.size());
    for (const FocusItem& item : scored) {
        const std::optional<Decision> decision = m_ledger.decision(item.signal.key);
        if (decision && holdsBack(*decision, now))
            continue;
        kept.append(item);
        kept.last().rank = int(kept.size());
    }
    return kept;
}

void FocusPipeline::recordSurfaced(const QList<FocusItem>& items)
{
    for (const FocusItem& item : items) {
        m_feedbackTracker.recordSurfaced(item, SenderGraph::senderKey(item.signal),
                                         item.scoringBreakdown.intent);
    }
}

} // namespace ovra
