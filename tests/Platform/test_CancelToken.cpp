#include "CancelToken.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

using ovra::CancelToken;
using ovra::RunGeneration;

TEST(CancelToken, CopiesShareStateAndHandlersRunOnce)
{
    CancelToken token;
    const CancelToken copy = token;
    QObject context;
    int calls = 0;
    token.onCancel(&context, [&] { ++calls; });
    EXPECT_FALSE(copy.isCancelled());

    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, 1);

    // Registering after the fact runs at once.
    token.onCancel(&context, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST(CancelToken, HandlerDiesWithItsContext)
{
    CancelToken token;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    token.onCancel(context.get(), [&] { ++calls; });
    context.reset();
    token.cancel();
    EXPECT_EQ(calls, 0);
}

TEST(RunGeneration, LastCallWins)
{
    RunGeneration generation;
    const RunGeneration::Run first = generation.begin();
    EXPECT_TRUE(generation.isCurrent(first));

    const RunGeneration::Run second = generation.begin();
    EXPECT_FALSE(generation.isCurrent(first));
    EXPECT_TRUE(first.token.isCancelled());
    EXPECT_TRUE(generation.isCurrent(second));

    generation.cancel();
    EXPECT_FALSE(generation.isCurrent(second));
    EXPECT_TRUE(second.token.isCancelled());
    EXPECT_TRUE(generation.isCurrent(generation.begin()));
}
