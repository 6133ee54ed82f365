#include "DecisionFilter.h"

namespace ovra {

QString rawValue(DecisionFilter filter)
{
    switch (filter) {
    case DecisionFilter::all:
        return QStringLiteral("All");
    case DecisionFilter::done:
        return QStringLiteral("Done");
    case DecisionFilter::ignored:
        return QStringLiteral("Ignored");
    case DecisionFilter::snoozed:
        return QStringLiteral("Snoozed");
    case DecisionFilter::reminded:
        return QStringLiteral("Reminded");
    case DecisionFilter::reopened:
        return QStringLiteral("Reopened");
    }
    return {};
}

const QList<DecisionFilter>& allDecisionFilters()
{
    static const QList<DecisionFilter> all{DecisionFilter::all,      DecisionFilter::done,
                                           DecisionFilter::ignored,  DecisionFilter::snoozed,
                                           DecisionFilter::reminded, DecisionFilter::reopened};
    return all;
}

bool keeps(DecisionFilter filter, DecisionType type)
{
    switch (filter) {
    case DecisionFilter::all:
        return true;
    case DecisionFilter::done:
        return type == DecisionType::done;
    case DecisionFilter::ignored:
        return type == DecisionType::ignored;
    case DecisionFilter::snoozed:
        return type == DecisionType::snoozed;
    case DecisionFilter::reminded:
        return type == DecisionType::reminded;
    case DecisionFilter::reopened:
        return type == DecisionType::reopened;
    }
    return false;
}

} // namespace ovra
