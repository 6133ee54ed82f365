#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// The four kinds of source of the older item records; raw values match `SignalSource`.
enum class ItemSource
{
    gmail,
    calendar,
    slack,
    message,
};

QString rawValue(ItemSource source);
/// Exact, case-sensitive match; callers choose their own fallback.
std::optional<ItemSource> itemSourceFromRawValue(const QString& raw);

} // namespace ovra
