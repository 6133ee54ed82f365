#pragma once

#include "CancelToken.h"
#include "ClassificationResult.h"
#include "FocusItem.h"
#include "ScoringBreakdown.h"
#include "Signal.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace ovra {

class Clock;
class IntentClassifier;
class SenderGraph;

/// Turns filtered signals into at most seven ranked focus items: fixed base rules, an intent
/// adjustment and the sender's multiplier; items under 40 points are dropped.
class SignalScorer
{
public:
    static constexpr double kInclusionThreshold = 40.0;
    static constexpr int kMaxItems = 7;

    SignalScorer(SenderGraph& senderGraph, IntentClassifier& intentClassifier, const Clock& clock);

    /// How many intent classifications run at once.
    static constexpr std::size_t kClassificationConcurrency = 3;

    /// Scores the signals; the result is ordered by rank. Never fails; empty once `token` is
    /// cancelled.
    QCoro::Task<QList<FocusItem>> score(QList<Signal> signalList, QDateTime now,
                                        CancelToken token = {});

    bool useIntentClassification() const { return m_useIntentClassification; }
    void setUseIntentClassification(bool use) { m_useIntentClassification = use; }

    /// The newsletter phrase test.
    static bool isNewsletter(const Signal& signal);
    /// Whether a signal is worth an intent classification.
    static bool shouldClassify(const Signal& signal);

private:
    struct Day;
    struct BaseScore;
    struct ScoreResult;

    ScoreResult finish(const Signal& signal, qsizetype index, const BaseScore& base,
                       const QString& sender,
                       const std::optional<ClassificationResult>& classification,
                       const Day& day) const;
    std::optional<BaseScore> baseScore(const Signal& signal, const Day& day) const;
    void addMeetingComponent(const Signal& signal, const Day& day, BaseScore& base) const;

    SenderGraph& m_senderGraph;
    IntentClassifier& m_intentClassifier;
    const Clock& m_clock;
    bool m_useIntentClassification = true;
};

} // namespace ovra
