#pragma once

#include "LocalFeatureStatus.h"

namespace ovra {

/// The Apple Mail feature's state with the texts its panel shows.
class AppleMailFeatureStatus : public LocalFeatureStatus
{
public:
    using LocalFeatureStatus::LocalFeatureStatus;
    AppleMailFeatureStatus(const LocalFeatureStatus& status) : LocalFeatureStatus(status) {}

    QString displayText() const;
};

} // namespace ovra
