#pragma once

#include "SignalFilterDecision.h"

#include <QString>

namespace ovra {

/// Which rule of the filter pipeline decided a signal, and how.
struct SignalFilterResult
{
    SignalFilterDecision decision = SignalFilterDecision::score;
    /// English text naming the rule (and, for some rules, what it found).
    QString reason;
    /// Fixed snake_case code of the rule ("promotional", "score_needed", ...).
    QString reasonCode;
};

} // namespace ovra
