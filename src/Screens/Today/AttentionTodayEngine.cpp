#include "AttentionTodayEngine.h"

#include "AttentionEngine.h"

namespace ovra {

AttentionTodayEngine::AttentionTodayEngine(AttentionEngine& engine) : m_engine(engine) {}

QList<FocusItem> AttentionTodayEngine::cachedFocusItems() const
{
    return m_engine.cachedFocusItems();
}

QCoro::Task<QList<FocusItem>> AttentionTodayEngine::sync()
{
    return m_engine.sync();
}

void AttentionTodayEngine::markDone(const Signal& signal)
{
    m_engine.markDone(signal);
}

void AttentionTodayEngine::ignore(const Signal& signal)
{
    m_engine.ignore(signal);
}

void AttentionTodayEngine::snooze(const Signal& signal, const QDateTime& until)
{
    m_engine.recordDecision(DecisionType::snoozed, signal, until);
}

} // namespace ovra
