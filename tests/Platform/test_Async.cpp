#include "Async.h"
#include "Await.h"
#include "Json.h"
#include "LogCapture.h"
#include "Sqlite.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;
using ovra::CancelToken;
namespace async = ovra::async;

namespace {

std::vector<std::size_t> indices(const auto& outcomes)
{
    std::vector<std::size_t> out;
    for (const auto& outcome : outcomes)
        out.push_back(outcome.index);
    return out;
}

} // namespace

TEST(FanOut, DeliversInCompletionOrderAndSurvivesAFailingChild)
{
    // Each job waits for its own gate; the test opens the gates in a chosen order.
    std::vector<async::OneShot<int>> gates(4);
    std::vector<async::Job<int>> jobs;
    for (std::size_t i = 0; i < gates.size(); ++i) {
        jobs.push_back([gate = gates[i], i]() -> QCoro::Task<int> {
            const auto value = co_await gate.wait(10s);
            if (i == 1)
                throw std::runtime_error("account 1 failed");
            co_return value.value_or(-1) * 10;
        });
    }
    auto task = async::fanOut<int>(std::move(jobs));
    for (std::size_t open : {2, 1, 3, 0})
        gates[open].fulfill(int(open));
    const auto outcomes = ovra::test::await(task);

    EXPECT_EQ(indices(outcomes), (std::vector<std::size_t>{2, 1, 3, 0}));
    for (const auto& outcome : outcomes) {
        if (outcome.index == 1) {
            EXPECT_TRUE(outcome.error);
            EXPECT_FALSE(outcome.value);
        } else {
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(outcome.value, int(outcome.index) * 10);
        }
    }
}

TEST(FanOut, LimitBoundsHowManyRunAtOnce)
{
    struct Case
    {
        std::size_t limit;
        int expectedPeak;
    };
    for (const Case c : {Case{0, 6}, Case{2, 2}, Case{1, 1}, Case{10, 6}}) {
        int running = 0;
        int peak = 0;
        std::vector<async::Job<void>> jobs;
        for (int i = 0; i < 6; ++i) {
            jobs.push_back([&]() -> QCoro::Task<> {
                peak = std::max(peak, ++running);
                co_await async::sleep(5ms);
                --running;
            });
        }
        const auto outcomes = ovra::test::await(async::fanOut<void>(std::move(jobs), c.limit));
        EXPECT_EQ(outcomes.size(), 6u) << "limit " << c.limit;
        EXPECT_EQ(peak, c.expectedPeak) << "limit " << c.limit;
        if (c.limit == 1) {
            EXPECT_EQ(indices(outcomes), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
        }
    }
}

TEST(FanOut, NoJobsFinishesEmpty)
{
    EXPECT_TRUE(ovra::test::await(async::fanOut<int>({}, 3)).empty());
}

TEST(OneShot, FulfilBeforeWaitIsKeptAndOnlyTheFirstCounts)
{
    async::OneShot<QString> shot;
    EXPECT_TRUE(shot.fulfill("code-1"));
    EXPECT_FALSE(shot.fulfill("code-2"));
    EXPECT_TRUE(shot.isFulfilled());
    EXPECT_EQ(ovra::test::await(shot.wait(1ms)), QString("code-1"));
}

TEST(OneShot, FulfilDuringWaitWakesEveryWaiter)
{
    async::OneShot<int> shot;
    auto first = shot.wait(10s);
    auto second = shot.wait(10s);
    QTimer::singleShot(5ms, [shot]() mutable { shot.fulfill(42); });
    EXPECT_EQ(ovra::test::await(first), 42);
    EXPECT_EQ(ovra::test::await(second), 42);
}

TEST(OneShot, EveryWaiterGetsTheWholeValue)
{
    // Waiters before and after the value arrives each get all of it; none takes it from the rest.
    async::OneShot<QStringList> shot;
    const QStringList items{"invoice", "meeting", "reply"};
    auto first = shot.wait(10s);
    auto second = shot.wait(10s);
    QTimer::singleShot(5ms, [shot, items]() mutable { shot.fulfill(items); });
    EXPECT_EQ(ovra::test::await(first), items);
    EXPECT_EQ(ovra::test::await(second), items);
    EXPECT_EQ(ovra::test::await(shot.wait(1ms)), items);
    EXPECT_EQ(ovra::test::await(shot.wait(1ms)), items);
}

TEST(OneShot, TimeoutGivesNothingEvenIfTheOneShotIsGone)
{
    auto shot = std::make_unique<async::OneShot<int>>();
    auto task = shot->wait(20ms);
    shot.reset();
    EXPECT_EQ(ovra::test::await(task), std::nullopt);
}

TEST(OneShot, CancelEndsTheWaitBeforeALateValue)
{
    async::OneShot<int> shot;
    CancelToken token;
    auto task = shot.wait(60s, token);
    QTimer::singleShot(5ms, [token] { token.cancel(); });
    // Were the cancel ignored, this value would be returned.
    QTimer::singleShot(50ms, [shot]() mutable { shot.fulfill(7); });
    EXPECT_EQ(ovra::test::await(task), std::nullopt);

    CancelToken already;
    already.cancel();
    EXPECT_EQ(ovra::test::await(shot.wait(60s, already)), std::nullopt);
}

TEST(Sleep, ElapsesOrStopsOnCancel)
{
    EXPECT_TRUE(ovra::test::await(async::sleep(5ms)));

    CancelToken token;
    auto task = async::sleep(60s, token);
    QTimer::singleShot(5ms, [token] { token.cancel(); });
    EXPECT_FALSE(ovra::test::await(task));
}

TEST(Sleep, NeverEndsEarly)
{
    // Callers wait a server's back-off; a coarse timer can fire a few milliseconds early.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer elapsed;
        elapsed.start();
        ovra::test::await(async::sleep(100ms));
        EXPECT_GE(elapsed.elapsed(), 100) << "sleep " << i;
    }
}

namespace {

QCoro::Task<> failAfter(async::OneShot<int> gate, std::exception_ptr error)
{
    co_await gate.wait(5s);
    std::rethrow_exception(error);
}

} // namespace

TEST(Spawn, LogsWhatEscapesWithItsKindAndTheTaskName)
{
    struct Case
    {
        std::exception_ptr error;
        QString expected;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(ovra::DecodeError("expires_at", "expected number")),
         "session refresh failed: decode: expires_at: expected number"},
        {std::make_exception_ptr(ovra::SqliteError(13, "database or disk is full")),
         "session refresh failed: storage: database or disk is full"},
        {std::make_exception_ptr(std::runtime_error("boom")),
         "session refresh failed: internal: boom"},
    };
    for (const auto& c : cases) {
        ovra::test::LogCapture capture;
        QObject owner;
        async::OneShot<int> gate;
        async::spawn(&owner, failAfter(gate, c.error), "session refresh");
        // Nothing is logged while the task is suspended; the failure shows once it ends.
        EXPECT_FALSE(capture.contains("failed"));
        gate.fulfill(1);
        ovra::test::await(async::sleep(20ms));
        EXPECT_TRUE(capture.contains(c.expected)) << c.expected.toStdString();
    }
}

TEST(Spawn, AFailureAfterTheOwnerIsGoneIsMarkedSo)
{
    ovra::test::LogCapture capture;
    async::OneShot<int> gate;
    {
        QObject owner;
        async::spawn(&owner, failAfter(gate, std::make_exception_ptr(std::runtime_error("late"))),
                     "reconnect");
    }
    gate.fulfill(1);
    ovra::test::await(async::sleep(20ms));
    EXPECT_TRUE(capture.contains("reconnect failed after its owner was gone: internal: late"));
}
