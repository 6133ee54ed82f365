#pragma once

#include "ItemSummary.h"

namespace ovra {

class Clock;
struct Signal;

/// Explains an item from fixed sentences chosen by its source and flags; no AI, no network.
class ItemSummarizer
{
public:
    static inline const QString kFallbackText =
        QStringLiteral("I don't have enough information to summarize this item.");

    /// The clock gives the time zone of meeting times.
    explicit ItemSummarizer(const Clock& clock);

    ItemSummary summarize(const Signal& signal) const;

private:
    QStringList sentences(const Signal& signal) const;
    QString scheduledSentence(const QDateTime& meeting) const;

    const Clock& m_clock;
};

} // namespace ovra
