#pragma once

#include "DecisionType.h"

#include <QList>
#include <QString>

namespace ovra {

/// Which kind of decision the History list shows; `all` keeps every one.
enum class DecisionFilter
{
    all,
    done,
    ignored,
    snoozed,
    reminded,
    reopened,
};

/// The chip label: "All", "Done", "Ignored", "Snoozed", "Reminded", "Reopened".
QString rawValue(DecisionFilter filter);
/// Every case, in declaration order.
const QList<DecisionFilter>& allDecisionFilters();
/// Whether a decision of `type` passes `filter`.
bool keeps(DecisionFilter filter, DecisionType type);

} // namespace ovra
