#include "AppleMailManager.h"
#include "Await.h"
#include "Clock.h"
#include "ConsentDialogViewModel.h"
#include "InMemoryKeychain.h"
#include "LocalFeaturePanelViewModel.h"
#include "MailDatabaseFixture.h"
#include "MessagesDBReader.h"
#include "MessagesDatabaseFixture.h"
#include "MessagesIndex.h"
#include "MessagesService.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace ovra::test {
namespace {

const QDateTime kPanelNow(QDate(2026, 3, 10), QTime(18, 0), Qt::UTC);

QString same(const QString& handle)
{
    return handle;
}

class LocalFeaturePanelTest : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        MessagesDBReader::forgetSchemaChecks();
    }

    ManualClock clock{kPanelNow, QTimeZone::utc()};
    UserDefaults defaults{QStringLiteral(":memory:")};
};

TEST_F(LocalFeaturePanelTest, MailPanelFollowsTheManager)
{
    AppleMailManager manager(defaults, clock, same);
    LocalFeaturePanelViewModel panel(LocalFeaturePanelViewModel::mailTexts(), manager);
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_FALSE(panel.showDataManagement());
    EXPECT_FALSE(panel.showAccessWarning());
    EXPECT_TRUE(panel.lastSyncText().isEmpty());

    panel.requestEnable();
    EXPECT_TRUE(panel.showConsentDialog());
    panel.cancelConsent();
    EXPECT_FALSE(panel.showConsentDialog());
    EXPECT_FALSE(manager.syncState().hasUserConsent);

    // Enabling without a readable file: the card, the warning, the data block without a count.
    panel.setDatabasePath(path(QStringLiteral("missing/Envelope Index")));
    await(manager.enable());
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_FALSE(panel.statusIsGood());
    EXPECT_EQ(panel.statusLabel(),
              QStringLiteral("Cannot access Mail database. Check its location in "
                             "Settings and that your user account can read it."));
    EXPECT_TRUE(panel.showAccessWarning());
    await(manager.sync());
    ASSERT_TRUE(manager.lastError());
    EXPECT_TRUE(panel.errorText().isEmpty());
    EXPECT_TRUE(panel.showDataManagement());
    EXPECT_TRUE(panel.storedText().isEmpty());

    MailDatabaseBuilder db(path(QStringLiteral("mail")), {});
    db.add({1, QStringLiteral("Hi"), QStringLiteral("a@x"), QString(), kPanelNow.addSecs(-60)});
    panel.setDatabasePath(db.envelopePath());
    QSignalSpy changed(&panel, &LocalFeaturePanelViewModel::changed);
    await(manager.sync());
    EXPECT_GT(changed.count(), 0);
    EXPECT_EQ(panel.statusLabel(), QStringLiteral("Enabled"));
    EXPECT_EQ(panel.countValue(), QStringLiteral("1"));
    EXPECT_EQ(panel.storedText(), QStringLiteral("1 emails being tracked"));
    clock.advance(300);
    EXPECT_EQ(panel.lastSyncText(), QStringLiteral("5 min. ago"));

    panel.requestDelete();
    EXPECT_TRUE(panel.showDeleteConfirmation());
    panel.confirmDelete();
    EXPECT_FALSE(panel.showDataManagement());
    EXPECT_FALSE(panel.isEnabled());
}

TEST_F(LocalFeaturePanelTest, PrivacyPromiseSaysWhereDataGoesWhileAIIsOn)
{
    InMemoryKeychain keychain;
    MessagesIndex index(defaults, keychain, clock);
    MessagesService service(index, defaults, clock, same);
    LocalFeaturePanelViewModel panel(LocalFeaturePanelViewModel::messagesTexts(), service);
    EXPECT_EQ(panel.privacyPoints().at(1), QStringLiteral("No data leaves your device"));
    bool aiOn = true;
    panel.setAIFeaturesOn([&aiOn] { return aiOn; });
    EXPECT_EQ(panel.privacyPoints().at(1),
              QStringLiteral("Details go only to the AI service you set up"));
    aiOn = false;
    EXPECT_EQ(panel.privacyPoints().at(1), QStringLiteral("No data leaves your device"));
}

TEST_F(LocalFeaturePanelTest, MessagesAreOnOnlyWithConsentRecorded)
{
    defaults.setData(MessagesIndex::kStateKey,
                     QJsonDocument(QJsonObject{{QStringLiteral("isEnabled"), true},
                                               {QStringLiteral("hasUserConsent"), false},
                                               {QStringLiteral("messageCount"), 0},
                                               {QStringLiteral("totalMessageCount"), 0}})
                         .toJson());
    InMemoryKeychain keychain;
    MessagesIndex index(defaults, keychain, clock);
    MessagesService service(index, defaults, clock, same);
    LocalFeaturePanelViewModel panel(LocalFeaturePanelViewModel::messagesTexts(), service);
    ASSERT_TRUE(index.syncState().isEnabled);
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_FALSE(panel.showDataManagement());
}

TEST(LocalFeatureConsentTextTest, GuaranteesSayWhereDataGoesWhileAIIsOn)
{
    bool aiOn = false;
    for (auto subject :
         {ConsentDialogViewModel::Subject::Messages, ConsentDialogViewModel::Subject::Mail}) {
        ConsentDialogViewModel dialog;
        dialog.setSubject(subject);
        dialog.setAIFeaturesOn([&aiOn] { return aiOn; });
        aiOn = false;
        EXPECT_TRUE(
            dialog.guaranteePoints().contains(QStringLiteral("No data ever leaves your device")));
        aiOn = true;
        EXPECT_FALSE(
            dialog.guaranteePoints().join(u'|').contains(QStringLiteral("leaves your device")));
        EXPECT_TRUE(
            dialog.guaranteePoints().at(0).contains(QStringLiteral("AI service you set up")));
    }
}

TEST_F(LocalFeaturePanelTest, MessagesPanelCountsTheIndex)
{
    MessagesDatabaseBuilder db(path(QStringLiteral("chat.db")));
    // Four digits, so a grouping separator would show; one transaction, not one per row.
    SqliteTransaction transaction(db.db());
    for (qint64 row = 1; row <= 1234; ++row)
        db.addMessage(row, QStringLiteral("m%1").arg(row),
                      MessagesDatabaseBuilder::nanoseconds(kPanelNow.addSecs(-row)),
                      QStringLiteral("a"));
    transaction.commit();
    InMemoryKeychain keychain;
    MessagesIndex index(defaults, keychain, clock);
    MessagesService service(index, defaults, clock, same);
    LocalFeaturePanelViewModel panel(LocalFeaturePanelViewModel::messagesTexts(), service);
    panel.setDatabasePath(path(QStringLiteral("chat.db")));
    panel.requestEnable();
    panel.consent();
    EXPECT_FALSE(panel.showConsentDialog());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return panel.countValue() == QStringLiteral("1234"); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isSyncing(); }, 10000));
    EXPECT_EQ(panel.storedText(), QStringLiteral("1234 messages stored locally"));
    panel.disable();
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_TRUE(panel.showDataManagement());
}

} // namespace
} // namespace ovra::test
