#pragma once

#include "TodayEngine.h"

namespace ovra {

class AttentionEngine;

/// The Today screen's view of the app's attention engine.
class AttentionTodayEngine : public TodayEngine
{
public:
    explicit AttentionTodayEngine(AttentionEngine& engine);

    QList<FocusItem> cachedFocusItems() const override;
    QCoro::Task<QList<FocusItem>> sync() override;
    void markDone(const Signal& signal) override;
    void ignore(const Signal& signal) override;
    void snooze(const Signal& signal, const QDateTime& until) override;

private:
    AttentionEngine& m_engine;
};

} // namespace ovra
