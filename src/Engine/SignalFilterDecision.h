#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// The label the filter pipeline gives a signal.
enum class SignalFilterDecision
{
    /// Dropped.
    exclude,
    /// A rule found a reason to show it; it is still scored.
    include,
    /// No rule decided; the scorer alone decides.
    score,
};

QString rawValue(SignalFilterDecision decision);
/// Exactly the three raw values; none for anything else.
std::optional<SignalFilterDecision> signalFilterDecisionFromRawValue(const QString& raw);

} // namespace ovra
