#pragma once

#include "CancelToken.h"
#include "FocusItem.h"
#include "Signal.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <functional>

namespace ovra {

class Clock;
class DecisionLedger;
class FeedbackTracker;
class FilterPipeline;
class SignalScorer;

/// The second half of a sync: ledger gate, hard exclusion, filter rules, scoring, the order of
/// the session, and the surfaced record of each item that will be shown.
class FocusPipeline
{
public:
    FocusPipeline(DecisionLedger& ledger, FilterPipeline& filter, SignalScorer& scorer,
                  FeedbackTracker& feedbackTracker, const Clock& clock);

    /// Gate, filter and score `gathered`; `prioritizing` is called just before scoring. Scoring
    /// stops when `token` is cancelled.
    QCoro::Task<QList<FocusItem>> rank(QList<Signal> gathered, std::function<void()> prioritizing,
                                       CancelToken token = {});
    /// Drops the items the user decided on while the run was scoring and ranks the rest from 1.
    QList<FocusItem> withoutDecided(const QList<FocusItem>& scored) const;
    /// Keeps the items already shown in this session in place and fits the newcomers in.
    QList<FocusItem> applySessionOrder(const QList<FocusItem>& scored);
    /// Records each item as surfaced, in list order.
    void recordSurfaced(const QList<FocusItem>& items);

    /// Ids of the published list in published order.
    const QStringList& sessionItemOrder() const { return m_sessionItemOrder; }
    void forget(const QString& id) { m_sessionItemOrder.removeAll(id); }
    void resetSession() { m_sessionItemOrder.clear(); }

private:
    // Each stage drops signals from the list in place; the rest move up, none is copied.
    void ledgerGate(QList<Signal>& signalList);
    void hardExclusion(QList<Signal>& signalList) const;
    void filterRules(QList<Signal>& signalList) const;

    DecisionLedger& m_ledger;
    FilterPipeline& m_filter;
    SignalScorer& m_scorer;
    FeedbackTracker& m_feedbackTracker;
    const Clock& m_clock;
    QStringList m_sessionItemOrder;
};

} // namespace ovra
