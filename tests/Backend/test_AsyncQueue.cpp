#include "AsyncQueue.h"

#include "Async.h"

#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

using ovra::AsyncQueue;

namespace {

// Sets its flag when the reader's frame is freed, however the reader ended.
struct FrameEnd
{
    std::shared_ptr<bool> flag;
    ~FrameEnd() { *flag = true; }
};

// Owns a stream and reads it; what it read is kept in a member destroyed before the stream.
class StreamOwner : public QObject
{
public:
    explicit StreamOwner(std::shared_ptr<bool> frameFreed) : m_frameFreed(std::move(frameFreed))
    {
        ovra::async::spawn(this, read(), QStringLiteral("stream reader"));
    }
    ~StreamOwner() override { queue.close(); }

    AsyncQueue<int> queue;
    QStringList seen;
    bool ended = false;

private:
    QCoro::Task<> read()
    {
        const FrameEnd end{m_frameFreed};
        while (const auto value = co_await queue.next(this))
            seen.append(QString::number(*value));
        seen.append(QStringLiteral("end"));
        ended = true;
    }

    std::shared_ptr<bool> m_frameFreed;
};

} // namespace

TEST(AsyncQueue, CloseResumesTheReaderFromTheEventLoop)
{
    auto frameFreed = std::make_shared<bool>(false);
    StreamOwner owner(frameFreed);
    owner.queue.push(1);
    owner.queue.push(2);
    owner.queue.close();
    owner.queue.push(3); // after the end: dropped
    EXPECT_TRUE(owner.seen.isEmpty()) << "the reader ran inside push() or close()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.ended; }, 5000));
    EXPECT_EQ(owner.seen, QStringList({"1", "2", "end"}));
    EXPECT_TRUE(*frameFreed);
}

TEST(AsyncQueue, ReaderWaitingWhenItsOwnerIsDestroyedIsNotResumedIntoIt)
{
    for (const bool valuePending : {false, true}) {
        SCOPED_TRACE(valuePending ? "a value on its way" : "waiting");
        auto frameFreed = std::make_shared<bool>(false);
        auto* owner = new StreamOwner(frameFreed);
        // Let the reader reach its wait.
        QCoreApplication::processEvents();
        if (valuePending)
            owner->queue.push(7);
        // The destructor closes the stream while the reader waits on it.
        delete owner;
        EXPECT_FALSE(*frameFreed) << "the reader ran inside its owner's destructor";
        // The reader's frame is unwound from the event loop without touching the owner.
        EXPECT_TRUE(QTest::qWaitFor([&] { return *frameFreed; }, 5000));
    }
}

TEST(AsyncQueue, ReaderWithoutOwnerSeesTheEndWhenTheQueueIsDestroyed)
{
    auto queue = std::make_unique<AsyncQueue<int>>();
    bool sawEnd = false;
    auto reader = [](AsyncQueue<int>& q, bool& end) -> QCoro::Task<> {
        const auto value = co_await q.next();
        end = !value.has_value();
    };
    QCoro::Task<> task = reader(*queue, sawEnd);
    queue.reset();
    EXPECT_FALSE(sawEnd);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sawEnd; }, 5000));
}
