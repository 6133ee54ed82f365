#pragma once

#include "AISummaryResult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ovra {

/// One cached AI summary with the item time it was made for.
struct CachedSummary
{
    QString itemId;
    QDateTime itemLastUpdated;
    QDateTime cachedAt;
    AISummaryResult summary;

    /// Dates as seconds since 2001-01-01.
    QJsonObject toJson() const;
    /// All four keys are required; throws DecodeError.
    static CachedSummary fromJson(const QJsonObject& o);
};

} // namespace ovra
