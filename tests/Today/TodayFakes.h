#pragma once

#include "Async.h"
#include "FocusItem.h"
#include "TaskCompleter.h"
#include "TodayAI.h"
#include "TodayEngine.h"
#include "TodayStreakSource.h"

#include <QHash>
#include <QList>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

namespace ovra::test {

/// Holds a coroutine until the test opens it.
class Gate
{
public:
    QCoro::Task<> pass()
    {
        if (m_closed) {
            ++waiting;
            co_await m_open.wait(std::chrono::seconds(5));
            --waiting;
        }
        ++passed;
    }
    void close()
    {
        m_closed = true;
        m_open = {};
    }
    void open()
    {
        m_closed = false;
        m_open.fulfill(true);
    }

    /// Coroutines held now, and those that went through.
    int waiting = 0;
    int passed = 0;

private:
    bool m_closed = false;
    async::OneShot<bool> m_open;
};

/// An engine whose cache and sync answer the test scripts; decisions are recorded.
class FakeTodayEngine : public TodayEngine
{
public:
    QList<FocusItem> cachedFocusItems() const override { return cached; }
    QCoro::Task<QList<FocusItem>> sync() override
    {
        ++syncCount;
        co_await gate.pass();
        co_return QList<FocusItem>(answer);
    }
    void markDone(const Signal& signal) override { done.append(signal.id()); }
    void ignore(const Signal& signal) override { ignored.append(signal.id()); }
    void snooze(const Signal& signal, const QDateTime& until) override
    {
        snoozed.append({signal.id(), until});
    }

    QList<FocusItem> cached;
    QList<FocusItem> answer;
    Gate gate;
    int syncCount = 0;
    QStringList done;
    QStringList ignored;
    QList<std::pair<QString, QDateTime>> snoozed;
};

/// AI services whose switches, caches and answers the test scripts.
class FakeTodayAI : public TodayAI
{
public:
    bool isEnabled() const override { return enabled; }
    bool hasAPIKey() const override { return hasKey; }
    bool isUnderDailyLimit() override { return underLimit; }
    std::optional<AISummaryResult> cachedSummary(const Signal& signal) override
    {
        ++cacheLookups;
        return cachedSummaries.contains(signal.id())
                   ? std::optional<AISummaryResult>(cachedSummaries.value(signal.id()))
                   : std::nullopt;
    }
    QCoro::Task<std::optional<AISummaryResult>> summarize(Signal signal,
                                                          PartialHandler onPartial) override
    {
        requested.append(signal.id());
        // The answer is the one scripted when the request was made.
        const std::optional<AISummaryResult> answer =
            summaries.contains(signal.id())
                ? std::optional<AISummaryResult>(summaries.value(signal.id()))
                : std::nullopt;
        if (holdEach) {
            auto gate = std::make_shared<Gate>();
            gate->close();
            held.append(gate);
            co_await gate->pass();
        } else {
            co_await summaryGate.pass();
        }
        if (answer && onPartial)
            onPartial(answer->summary);
        co_return answer;
    }
    std::optional<QString> cachedBrief(qsizetype itemCount) override
    {
        return storedBrief && storedBrief->second == itemCount
                   ? std::optional<QString>(storedBrief->first)
                   : std::nullopt;
    }
    void saveBrief(const QString& text, qsizetype itemCount) override
    {
        storedBrief = std::pair(text, itemCount);
    }
    QCoro::Task<QString> generateBrief(QList<FocusItem>) override
    {
        ++briefRequests;
        co_await briefGate.pass();
        if (!brief)
            throw std::runtime_error("brief refused");
        // A copy: QCoro's co_return moves from a non-const lvalue, and the next brief is the same.
        co_return QString(*brief);
    }

    bool enabled = true;
    bool hasKey = true;
    bool underLimit = true;
    QHash<QString, AISummaryResult> cachedSummaries;
    QHash<QString, AISummaryResult> summaries;
    std::optional<QString> brief = QStringLiteral("AI brief");
    std::optional<std::pair<QString, qsizetype>> storedBrief;
    Gate summaryGate;
    /// Holds each request behind a gate of its own, in `held`.
    bool holdEach = false;
    QList<std::shared_ptr<Gate>> held;
    Gate briefGate;
    QStringList requested;
    int cacheLookups = 0;
    int briefRequests = 0;
};

class FakeStreak : public TodayStreakSource
{
public:
    int currentStreak() override
    {
        ++calls;
        return value;
    }
    int value = 0;
    int calls = 0;
};

class FakeCompleter : public TaskCompleter
{
public:
    QCoro::Task<bool> completeTask(Signal signal) override
    {
        completed.append(signal.id());
        co_await gate.pass();
        co_return succeeds;
    }
    bool succeeds = true;
    Gate gate;
    QStringList completed;
};

} // namespace ovra::test
