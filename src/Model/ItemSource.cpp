#include "ItemSource.h"

#include <array>

namespace ovra {

namespace {

constexpr std::array<const char*, 4> kRawValues{"gmail", "calendar", "slack", "message"};

} // namespace

QString rawValue(ItemSource source)
{
    return QString::fromLatin1(kRawValues.at(static_cast<size_t>(source)));
}

std::optional<ItemSource> itemSourceFromRawValue(const QString& raw)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (raw == QLatin1String(kRawValues[i]))
            return static_cast<ItemSource>(i);
    }
    return std::nullopt;
}

} // namespace ovra
