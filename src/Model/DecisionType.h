#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// What the user decided about an item.
enum class DecisionType
{
    done,
    ignored,
    snoozed,
    reminded,
    reopened,
};

QString rawValue(DecisionType type);
/// Exact, case-sensitive match against the five raw values.
std::optional<DecisionType> decisionTypeFromRawValue(const QString& raw);

} // namespace ovra
