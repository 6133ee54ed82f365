#pragma once

#include "Signal.h"
#include "SignalFilterResult.h"

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

class Clock;

/// Rule-based gate between gathered signals and the scorer: fixed phrase and domain tables,
/// nothing learned or stored. Never fails.
class FilterPipeline
{
public:
    /// One input signal with the label it got.
    struct Evaluated
    {
        Signal signal;
        SignalFilterResult result;
    };

    explicit FilterPipeline(const Clock& clock);

    /// Promotional and bulk Gmail/IMAP mail that is dropped before evaluation.
    bool isHardExcluded(const Signal& signal) const;
    /// One pair per signal, in input order, the signals unchanged.
    QList<Evaluated> evaluate(const QList<Signal>& signalList) const;
    /// The label of one signal.
    SignalFilterResult resultFor(const Signal& signal) const;

    std::optional<SignalFilterResult> checkExclusionRules(const Signal& signal) const;
    std::optional<SignalFilterResult> checkInclusionRules(const Signal& signal) const;
    /// Messages signals only.
    std::optional<SignalFilterResult> checkSpamAndPhishing(const Signal& signal) const;
    /// `text` is lower-cased already.
    static bool hasSuspiciousLink(const QString& text);
    /// `text` is lower-cased already.
    static bool matchesSMSSpamPattern(const QString& text);

private:
    const Clock& m_clock;
};

} // namespace ovra
