#pragma once

#include "ScoringBreakdown.h"
#include "Signal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace ovra {

/// One entry of the ranked Today list.
struct FocusItem
{
    /// The signal's id.
    QString id;
    Signal signal;
    /// Position in the list, from 1.
    int rank = 0;
    QString whyItMatters;
    /// Final score / 100, at most 1.0.
    double confidence = 0.0;
    ScoringBreakdown scoringBreakdown;

    QJsonObject toJson() const;
    /// All six keys are required; throws DecodeError otherwise.
    static FocusItem fromJson(const QJsonObject& object);
    static QJsonArray listToJson(const QList<FocusItem>& items);
    /// One bad element fails the whole array.
    static QList<FocusItem> listFromJson(const QJsonArray& array);
};

} // namespace ovra
