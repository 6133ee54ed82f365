#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// What became of a surfaced item; the raw value of each case is its name.
enum class UserAction
{
    opened,
    repliedQuickly,
    repliedSlowly,
    snoozed,
    archived,
    markedDone,
    ignored,
};

QString rawValue(UserAction action);
/// Exact, case-sensitive match against the raw values.
std::optional<UserAction> userActionFromRawValue(const QString& raw);

} // namespace ovra
