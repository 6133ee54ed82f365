#include "DecisionType.h"

#include <array>

namespace ovra {

namespace {

// UTF-16 so rawValue() hands out the text itself instead of converting it on every call.
constexpr std::array<QStringView, 5> kRawValues{u"done", u"ignored", u"snoozed", u"reminded",
                                                u"reopened"};

} // namespace

QString rawValue(DecisionType type)
{
    const QStringView raw = kRawValues.at(static_cast<size_t>(type));
    return QString::fromRawData(raw.data(), raw.size());
}

std::optional<DecisionType> decisionTypeFromRawValue(const QString& raw)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (raw == kRawValues[i])
            return static_cast<DecisionType>(i);
    }
    return std::nullopt;
}

} // namespace ovra
