#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// One answer a question offers: the key sent to the back end, its label and its symbol.
struct OnboardingOption
{
    QString key;
    QString label;
    std::optional<QString> icon;

    QString id() const { return key; }

    friend bool operator==(const OnboardingOption&, const OnboardingOption&) = default;
};

} // namespace ovra
