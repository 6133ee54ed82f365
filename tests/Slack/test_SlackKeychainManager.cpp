// SlackKeychainManager over an in-memory secret store: the list and token items, the one-time
// list made from the older single-workspace items, what happens when the store or the list
// cannot be read (never taken for an empty list, never written over), and a wipe overtaking a
// write.
#include "Await.h"
#include "InMemoryKeychain.h"
#include "Json.h"
#include "LaterKeychain.h"
#include "SlackKeychainManager.h"
#include "SlackWorkspaceJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

/// Reads fail while `failReads` is set; writes still work, as with a store that hangs on reads.
class FlakyKeychain : public InMemoryKeychain
{
public:
    bool failReads = false;
    bool failWrites = false;

    void save(const QString& service, const QString& account, const QByteArray& data) override
    {
        if (failWrites)
            throw KeychainError(QStringLiteral("write refused"));
        InMemoryKeychain::save(service, account, data);
    }
    std::optional<QByteArray> load(const QString& service, const QString& account) override
    {
        if (failReads)
            throw KeychainError(QStringLiteral("locked"));
        return InMemoryKeychain::load(service, account);
    }
};

SlackWorkspace workspace(const QString& teamId, const QString& name = QStringLiteral("Acme"))
{
    SlackWorkspace w;
    w.id = QUuid::createUuid();
    w.teamId = teamId;
    w.teamName = name;
    w.userId = QStringLiteral("U1");
    w.userName = QStringLiteral("ada");
    w.addedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return w;
}

class SlackKeychainTest : public ::testing::Test
{
protected:
    void putLegacy(const QString& token, const QString& teamId)
    {
        ASSERT_TRUE(test::await(
            store.saveLegacyItems({token, teamId, QStringLiteral("Old Team")},
                                  {QStringLiteral("U9"), QStringLiteral("ada@old.example"),
                                   QStringLiteral("Ada"), teamId, QStringLiteral("Old Team")})));
    }
    std::optional<QByteArray> item(const QString& key)
    {
        return keychain.load(SlackKeychainManager::kService, key);
    }

    FlakyKeychain keychain;
    SlackKeychainManager store{keychain};
};

} // namespace

TEST_F(SlackKeychainTest, SavesInPlaceAppendsAndDeletesWithTheToken)
{
    const SlackWorkspace a = workspace("T1"), b = workspace("T2");
    ASSERT_TRUE(test::await(store.saveWorkspace(a)));
    ASSERT_TRUE(test::await(store.saveWorkspace(b)));
    SlackWorkspace renamed = a;
    renamed.status = SlackWorkspace::WorkspaceStatus::needsReauth;
    ASSERT_TRUE(test::await(store.saveWorkspace(renamed)));
    EXPECT_EQ(store.loadWorkspaces(), (QList<SlackWorkspace>{renamed, b}));
    EXPECT_EQ(store.workspace(QStringLiteral("T2")), b);
    EXPECT_FALSE(store.workspace(QStringLiteral("t2")).has_value());

    ASSERT_TRUE(test::await(
        store.saveTokens({a.id, "xoxp-1", SlackWorkspaceTokens::TokenType::user, "im:read"})));
    EXPECT_EQ(store.tokens(a.id)->accessToken, "xoxp-1");
    ASSERT_TRUE(item(SlackKeychainManager::tokenKey(a.id)).has_value());
    EXPECT_TRUE(SlackKeychainManager::tokenKey(a.id).endsWith(json::uuidString(a.id)));

    ASSERT_TRUE(test::await(store.deleteWorkspace(a.id)));
    EXPECT_EQ(store.loadWorkspaces(), QList<SlackWorkspace>{b});
    EXPECT_FALSE(store.tokens(a.id).has_value());
}

TEST_F(SlackKeychainTest, RecordsRoundTripAndOptionalsAreLeftOut)
{
    SlackWorkspace w = workspace("T1");
    w.lastSyncAt = QDateTime::fromMSecsSinceEpoch(1700000123456, Qt::UTC);
    w.userEmail = QStringLiteral("ada@acme.example");
    EXPECT_EQ(slackJson::workspaceFromJson(slackJson::toJson(w)), w);
    w.lastSyncAt.reset();
    const QJsonObject o = slackJson::toJson(w);
    EXPECT_FALSE(o.contains("lastSyncAt"));
    EXPECT_FALSE(o.contains("teamDomain"));
    EXPECT_EQ(o.value("id").toString(), w.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_DOUBLE_EQ(o.value("addedAt").toDouble(), 1700000000.0 - json::kReferenceEpochOffset);
    QJsonObject missing = o;
    missing.remove("addedAt");
    EXPECT_THROW(slackJson::workspaceFromJson(missing), DecodeError);

    for (const auto& [token, type] :
         {std::pair{"xoxb-1", SlackWorkspaceTokens::TokenType::bot},
          std::pair{"xoxp-xoxb-1", SlackWorkspaceTokens::TokenType::user}})
        EXPECT_EQ(SlackWorkspaceTokens::typeOf(token), type) << token;
}

TEST_F(SlackKeychainTest, OlderItemsBecomeOneWorkspaceOnceUnderAStableId)
{
    putLegacy("xoxb-legacy", "TOLD");
    const QList<SlackWorkspace> first = store.loadWorkspaces();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].teamId, "TOLD");
    EXPECT_EQ(first[0].userEmail, "ada@old.example");
    EXPECT_TRUE(first[0].isEnabled);
    EXPECT_EQ(store.tokens(first[0].id)->tokenType, SlackWorkspaceTokens::TokenType::bot);
    EXPECT_TRUE(item(SlackKeychainManager::kWorkspacesKey).has_value());
    EXPECT_TRUE(store.legacyTokens().has_value());
    EXPECT_EQ(store.loadWorkspaces(), first);

    // The list lost again: made anew, still the same workspace and token item.
    keychain.remove(SlackKeychainManager::kService, SlackKeychainManager::kWorkspacesKey);
    const QList<SlackWorkspace> again = store.loadWorkspaces();
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].id, first[0].id);
}

TEST_F(SlackKeychainTest, AnEmptyListOrAHalfOfTheOlderItemsMakesNoWorkspace)
{
    keychain.save(SlackKeychainManager::kService, SlackKeychainManager::kLegacyTokensKey,
                  R"({"accessToken":"xoxp-1","teamId":"T","teamName":"N"})");
    EXPECT_TRUE(store.loadWorkspaces().isEmpty());
    EXPECT_FALSE(item(SlackKeychainManager::kWorkspacesKey).has_value());

    putLegacy("xoxp-1", "T");
    keychain.save(SlackKeychainManager::kService, SlackKeychainManager::kWorkspacesKey, "[]");
    EXPECT_TRUE(store.loadWorkspaces().isEmpty());
}

TEST_F(SlackKeychainTest, AnUnreadableStoreIsNeverWrittenOver)
{
    const SlackWorkspace a = workspace("T1");
    ASSERT_TRUE(test::await(store.saveWorkspace(a)));
    const QByteArray stored = *item(SlackKeychainManager::kWorkspacesKey);

    keychain.failReads = true;
    EXPECT_TRUE(store.loadWorkspaces().isEmpty());
    EXPECT_FALSE(test::await(store.saveWorkspace(workspace("T2"))));
    EXPECT_FALSE(test::await(store.deleteWorkspace(a.id)));
    keychain.failReads = false;
    EXPECT_EQ(*item(SlackKeychainManager::kWorkspacesKey), stored);

    keychain.failWrites = true;
    EXPECT_FALSE(
        test::await(store.saveTokens({a.id, "xoxp-2", SlackWorkspaceTokens::TokenType::user, {}})));
    EXPECT_FALSE(test::await(store.saveWorkspace(workspace("T3"))));
}

TEST_F(SlackKeychainTest, ADamagedListIsSetAsideBeforeANewOneIsWritten)
{
    // A workspace without addedAt: the whole list is unreadable.
    QJsonObject damaged = slackJson::toJson(workspace("T1"));
    damaged.remove("addedAt");
    const QByteArray bytes = QJsonDocument(QJsonArray{damaged}).toJson();
    keychain.save(SlackKeychainManager::kService, SlackKeychainManager::kWorkspacesKey, bytes);

    const SlackWorkspace b = workspace("T2");
    ASSERT_TRUE(test::await(store.saveWorkspace(b)));
    EXPECT_EQ(store.loadWorkspaces(), QList<SlackWorkspace>{b});
    EXPECT_EQ(item(SlackKeychainManager::kSetAsideKey), bytes);
}

TEST_F(SlackKeychainTest, RemovalTakesTheTeamsOlderItemsAndDeleteAllEveryItem)
{
    const SlackWorkspace mine = workspace("TOLD"), other = workspace("T2");
    ASSERT_TRUE(test::await(store.saveWorkspace(mine)));
    ASSERT_TRUE(test::await(store.saveWorkspace(other)));
    putLegacy("xoxp-old", "TOLD");

    ASSERT_TRUE(test::await(store.deleteWorkspace(other.id)));
    EXPECT_TRUE(store.legacyTokens().has_value());
    ASSERT_TRUE(test::await(store.deleteWorkspace(mine.id)));
    EXPECT_FALSE(store.legacyTokens().has_value());
    EXPECT_FALSE(store.legacyUserInfo().has_value());

    // Token items the list no longer names go too.
    const QUuid orphan = QUuid::createUuid();
    ASSERT_TRUE(test::await(
        store.saveTokens({orphan, "xoxp-orphan", SlackWorkspaceTokens::TokenType::user, {}})));
    keychain.save(SlackKeychainManager::kService, SlackKeychainManager::kWorkspacesKey, "{bad");
    store.loadWorkspaces();
    keychain.setFailing(true);
    EXPECT_FALSE(test::await(store.deleteAll())) << "the store refused";
    keychain.setFailing(false);
    EXPECT_TRUE(test::await(store.deleteAll()));
    for (const QString& key :
         {SlackKeychainManager::kWorkspacesKey, SlackKeychainManager::kSetAsideKey,
          SlackKeychainManager::tokenKey(orphan)})
        EXPECT_FALSE(item(key).has_value()) << key.toStdString();
    EXPECT_TRUE(store.loadWorkspaces().isEmpty());
}

// A write reads the list, then writes it back; a wipe that begins while the store answers wins,
// and the list read before it is not put back afterwards.
TEST(SlackKeychainWipeTest, AWriteOvertakenByTheWipeWritesNothingAfterIt)
{
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saveWorkspace" : "deleteWorkspace");
        test::LaterKeychain keychain;
        SlackKeychainManager store{keychain};
        const SlackWorkspace a = workspace("T1");
        ASSERT_TRUE(test::await(store.saveWorkspace(a)));
        auto writing = save ? store.saveWorkspace(workspace("T2")) : store.deleteWorkspace(a.id);
        test::await(store.deleteAll());
        EXPECT_FALSE(test::await(writing));
        EXPECT_FALSE(
            keychain.load(SlackKeychainManager::kService, SlackKeychainManager::kWorkspacesKey)
                .has_value());
    }
}
