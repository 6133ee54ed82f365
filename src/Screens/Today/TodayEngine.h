#pragma once

#include "FocusItem.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

namespace ovra {

/// What the Today screen needs of the attention engine: its cached list, a sync, and the
/// user's decisions on items.
class TodayEngine
{
public:
    virtual ~TodayEngine() = default;

    virtual QList<FocusItem> cachedFocusItems() const = 0;
    /// The newest ranked list; never throws.
    virtual QCoro::Task<QList<FocusItem>> sync() = 0;
    virtual void markDone(const Signal& signal) = 0;
    virtual void ignore(const Signal& signal) = 0;
    virtual void snooze(const Signal& signal, const QDateTime& until) = 0;
};

} // namespace ovra
