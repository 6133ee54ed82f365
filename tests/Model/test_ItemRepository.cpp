#include "Clock.h"
#include "ItemRepository.h"
#include "PersistenceController.h"
#include "Sqlite.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using namespace ovra;

namespace {

class ItemRepositoryTest : public test::TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        store = std::make_unique<PersistenceController>(path(QStringLiteral("Ovra.sqlite")));
    }

    ManualClock clock{QDateTime(QDate(2025, 3, 14), QTime(8, 0), Qt::UTC)};
    std::unique_ptr<PersistenceController> store;
};

} // namespace

TEST_F(ItemRepositoryTest, EmptyStoreGivesNoItems)
{
    EXPECT_TRUE(ItemRepository(*store, clock).fetchAllItems().isEmpty());
}

TEST_F(ItemRepositoryTest, RowsComeBackNewestFirstWithDefaultsForAbsentValues)
{
    const qint64 base = clock.now().toMSecsSinceEpoch();
    store->database().exec(
        QStringLiteral(
            "INSERT INTO CachedItem (id, source, title, snippet, timestamp, participants, threadId,"
            " url, isDirectMention, isDM, deadlineDate, meetingDate, requiresResponse) VALUES"
            " ('old', 'slack', 'Older', 'hi', %1, '[\"ann\",\"bob\"]', 'C1',"
            "  'https://example.com/a?b=c', 1, 1, %3, %3, 1),"
            " ('new', 'teams', 'Newer', NULL, %2, '{\"x\":1}', NULL, 'http://exa mple.com', 0, 0,"
            "  NULL, NULL, 0);"
            "INSERT INTO CachedItem (participants) VALUES ('[1, 2]');")
            .arg(base - 60000)
            .arg(base)
            .arg(base + 3600000));
    const ItemRepository repository(*store, clock);
    const QList<UnifiedItem> items = repository.fetchAllItems();
    ASSERT_EQ(items.size(), 3);

    EXPECT_EQ(items[0].id, QStringLiteral("new"));
    EXPECT_EQ(items[0].source, ItemSource::gmail); // "teams" is not an older item source
    EXPECT_FALSE(items[0].snippet);
    EXPECT_TRUE(items[0].participants.isEmpty());
    EXPECT_FALSE(items[0].url);

    const UnifiedItem& old = items[1];
    EXPECT_EQ(old.source, ItemSource::slack);
    EXPECT_EQ(old.title, QStringLiteral("Older"));
    EXPECT_EQ(old.snippet, QStringLiteral("hi"));
    EXPECT_EQ(old.timestamp, clock.now().addSecs(-60));
    EXPECT_EQ(old.participants, QStringList({"ann", "bob"}));
    EXPECT_EQ(old.threadId, QStringLiteral("C1"));
    EXPECT_EQ(old.url, QUrl(QStringLiteral("https://example.com/a?b=c")));
    EXPECT_TRUE(old.isDirectMention && old.isDM && old.requiresResponse);
    EXPECT_EQ(old.deadlineDate, clock.now().addSecs(3600));
    EXPECT_EQ(old.meetingDate, old.deadlineDate);

    // A row with almost nothing in it still comes back, with the documented defaults.
    const UnifiedItem& bare = items[2];
    EXPECT_EQ(bare.source, ItemSource::gmail);
    EXPECT_TRUE(bare.title.isEmpty());
    EXPECT_EQ(bare.timestamp, clock.now());
    EXPECT_TRUE(bare.participants.isEmpty());
    EXPECT_FALSE(bare.isDM);
    EXPECT_FALSE(QUuid::fromString(bare.id).isNull());
    EXPECT_NE(repository.fetchAllItems()[2].id, bare.id);
}
