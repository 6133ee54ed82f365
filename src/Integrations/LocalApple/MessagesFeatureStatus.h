#pragma once

#include "LocalFeatureStatus.h"

namespace ovra {

/// The Messages feature's state with the texts its panel shows.
class MessagesFeatureStatus : public LocalFeatureStatus
{
public:
    using LocalFeatureStatus::LocalFeatureStatus;
    MessagesFeatureStatus(const LocalFeatureStatus& status) : LocalFeatureStatus(status) {}

    QString displayText() const;
};

} // namespace ovra
