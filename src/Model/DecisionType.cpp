#include "DecisionType.h"

#include <array>

namespace ovra {

namespace {

constexpr std::array<const char*, 5> kRawValues{"done", "ignored", "snoozed", "reminded",
                                                "reopened"};

} // namespace

QString rawValue(DecisionType type)
{
    return QString::fromLatin1(kRawValues.at(static_cast<size_t>(type)));
}

std::optional<DecisionType> decisionTypeFromRawValue(const QString& raw)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (raw == QLatin1String(kRawValues[i]))
            return static_cast<DecisionType>(i);
    }
    return std::nullopt;
}

} // namespace ovra
