#pragma once

#include "ItemSource.h"

#include <QDateTime>
#include <QString>

namespace ovra {

/// One item handled today, as the evening report lists it.
struct CompletedItem
{
    QString title;
    ItemSource source = ItemSource::gmail;
    QDateTime completedAt;
};

} // namespace ovra
