#pragma once

#include "AISummaryResult.h"
#include "FocusItem.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace ovra {

/// What the Today screen needs of the AI services: the availability checks, item summaries
/// (cached or new) and the morning brief.
class TodayAI
{
public:
    using PartialHandler = std::function<void(const QString&)>;

    virtual ~TodayAI() = default;

    virtual bool isEnabled() const = 0;
    virtual bool hasAPIKey() const = 0;
    /// Whether today's summary count is still below the daily limit.
    virtual bool isUnderDailyLimit() = 0;

    /// The stored summary of the signal, unless the signal changed after it was made.
    virtual std::optional<AISummaryResult> cachedSummary(const Signal& signal) = 0;
    /// A new summary, or none when AI is unavailable or the request failed; never throws.
    virtual QCoro::Task<std::optional<AISummaryResult>> summarize(Signal signal,
                                                                  PartialHandler onPartial) = 0;

    /// The brief stored today for this time of day and item count.
    virtual std::optional<QString> cachedBrief(qsizetype itemCount) = 0;
    virtual void saveBrief(const QString& text, qsizetype itemCount) = 0;
    /// Throws the AI service's error.
    virtual QCoro::Task<QString> generateBrief(QList<FocusItem> items) = 0;
};

} // namespace ovra
