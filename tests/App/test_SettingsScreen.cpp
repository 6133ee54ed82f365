// The settings screen over a real engine, ovra-server session and fake account managers: the
// status icon of each row, the hover actions, removing behind the dialog, "Sync Now", the AI
// block and signing out behind its confirmation, with light and dark screenshots.
#include "AIKeychain.h"
#include "AIServiceManager.h"
#include "AISettingsViewModel.h"
#include "AccountSectionViewModel.h"
#include "AccountsViewModel.h"
#include "EngineFakes.h"
#include "EngineServices.h"
#include "FakeAccountManager.h"
#include "InMemoryKeychain.h"
#include "NotionWorkspaceSettingsManager.h"
#include "OpenAIService.h"
#include "PreferenceSheets.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "ServerFixture.h"
#include "SettingsScreenModel.h"
#include "SignedInUser.h"
#include "SourceRegistry.h"
#include "SummaryCache.h"
#include "SyncHealthViewModel.h"
#include "TodoistAccountSettingsManager.h"
#include "UrlOpener.h"

#include <QTemporaryDir>

using namespace ovra;
using namespace ovra::test;

namespace {

QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

QString rowName(const QString& provider, int n)
{
    return QStringLiteral("accountRow_") + provider + QLatin1Char('-') +
           uuid(n).toString(QUuid::WithoutBraces).toUpper();
}

ProviderAccount account(int n, const QString& name)
{
    return {uuid(n), name, std::nullopt, QDateTime::currentDateTimeUtc(), {}, {}};
}

class SettingsScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(folder.isValid());
        ProviderAccount refused = account(1, QStringLiteral("ann@gmail.com"));
        refused.status = GoogleAccountStatus::needsReauth;
        google.list = {refused};
        slack.list = {account(2, QStringLiteral("Acme")), account(3, QStringLiteral("Beta"))};
        ProviderAccount outlookOnly = account(4, QStringLiteral("ann@outlook.com"));
        outlookOnly.services = QStringList{QStringLiteral("outlook")};
        microsoft.list = {outlookOnly};
        imap.list = {account(5, QStringLiteral("ann@fastmail.com"))};
        notion.list = {account(6, QStringLiteral("Acme Engineering"))};
        todoist.list = {account(7, QStringLiteral("Ada Lovelace"))};
        // What the engine reports: Google fine, Slack fine, Outlook failing, IMAP refused.
        registry.setAccountFactory(SyncProvider::googleCalendar, engineAccounts({"G"}));
        registry.setAccountFactory(SyncProvider::slack, engineAccounts({"S1", "S2"}));
        auto ms = engineAccounts({"M"});
        ms->sources.value(QStringLiteral("M"))->statusAfter =
            SyncStatus::error(QStringLiteral("Graph is down"));
        ms->sources.value(QStringLiteral("M"))->lastSync = clock.now().addSecs(-120);
        registry.setAccountFactory(SyncProvider::microsoft, ms);
        auto mail = engineAccounts({"I"});
        mailSource = mail->sources.value(QStringLiteral("I"));
        mailSource->statusAfter = SyncStatus::needsReauth();
        registry.setAccountFactory(SyncProvider::imap, mail);
    }

    std::shared_ptr<FakeAccounts> engineAccounts(std::initializer_list<const char*> ids)
    {
        auto accounts = std::make_shared<FakeAccounts>();
        for (const char* id : ids)
            accounts->add(QString::fromLatin1(id));
        return accounts;
    }

    void show()
    {
        AccountManagers managers;
        managers.google = &google;
        managers.slack = &slack;
        managers.microsoft = &microsoft;
        managers.imap = &imap;
        managers.notion = &notion;
        managers.todoist = &todoist;
        SettingsScreenModel::Parts parts;
        parts.accounts = new AccountsViewModel(
            managers, center, clock, [](const QString&, const QMap<QString, QString>&) {});
        parts.syncHealth = new SyncHealthViewModel(*engine, clock);
        parts.ai = new AISettingsViewModel(ai, cache, defaults, clock);
        parts.account = new AccountSectionViewModel(*user.manager);
        health = parts.syncHealth;
        model = std::make_unique<SettingsScreenModel>(parts, opener);
        // The app's own sheets, as its settings screen registers them.
        PreferenceSheets{notionSettings, todoistSettings, center}.addTo(*model);
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model.get())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(760, 1600);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/SettingsView.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QQuickItem* inRow(const QString& row, const QString& name) const
    {
        QQuickItem* outer = scene.item(row);
        for (QQuickItem* i : scene.items(name)) {
            for (QQuickItem* p = i; p; p = p->parentItem()) {
                if (p == outer)
                    return i;
            }
        }
        return nullptr;
    }

    QString iconOf(const QString& row) const
    {
        QQuickItem* icon = inRow(row, QStringLiteral("statusIcon"));
        if (!icon)
            icon = inRow(row, QStringLiteral("syncingStatusIcon"));
        return icon ? icon->property("name").toString() : QString();
    }

    void hover(const QString& row)
    {
        QQuickItem* item = scene.item(row);
        ASSERT_TRUE(item);
        QTest::mouseMove(&view,
                         item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    }

    bool syncSettled() const
    {
        return QTest::qWaitFor([&] { return !health->isSyncing(); }, 10000);
    }

    ServerFixture server;
    SignedInUser user{server, QStringLiteral("anna.berg@example.com")};
    QTemporaryDir folder;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    FakeAccountManager google, slack, microsoft, imap, notion, todoist;
    NotionWorkspaceSettingsManager notionSettings{defaults};
    TodoistAccountSettingsManager todoistSettings{defaults};
    SourceRegistry registry;
    std::shared_ptr<FakeSource> mailSource;
    EngineServices services{folder.path(), defaults, clock};
    std::unique_ptr<AttentionEngine> engine = services.makeEngine(registry, defaults, clock);
    InMemoryKeychain store;
    AIKeychain aiKeychain{store};
    SummaryCache cache{defaults, clock};
    OpenAIService openAI{services.http, aiKeychain, clock,
                         []() -> QCoro::Task<AIProxyEndpoint> { co_return AIProxyEndpoint{}; }};
    AIServiceManager ai{openAI, cache, aiKeychain, defaults, user.manager->session()};
    QList<QUrl> opened;
    UrlOpener opener{[this](const QUrl& url) {
        opened.append(url);
        return true;
    }};
    std::unique_ptr<SettingsScreenModel> model;
    SyncHealthViewModel* health = nullptr;
    QQuickView view;
    QuickScene scene{view};
};

} // namespace

TEST_F(SettingsScreenTest, rowsShowTheirHealthAndOfferActionsUnderThePointer)
{
    show();
    QMap<qreal, QString> sections;
    for (QQuickItem* title : scene.items(QStringLiteral("sectionTitle")))
        sections.insert(title->mapToScene({0, 0}).y(), title->property("text").toString());
    EXPECT_EQ(sections.values(),
              (QStringList{"SUPPORT", "CONNECTED ACCOUNTS", "FEATURES", "YOUR ACCOUNT"}));
    // Before any run, every account's source reads never synced; Google's own refusal shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !health->syncStatuses().isEmpty(); }, 5000));
    EXPECT_EQ(iconOf(rowName("google", 1)), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(iconOf(rowName("slack", 2)), QStringLiteral("circle.fill"));

    mailSource->hold();
    scene.click(QStringLiteral("syncNowButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.visibleTexts().contains("Syncing..."); }, 5000));
    EXPECT_FALSE(scene.item(QStringLiteral("syncNowButton"))->isEnabled());
    EXPECT_EQ(iconOf(rowName("slack", 3)), QStringLiteral("arrow.triangle.2.circlepath"));
    mailSource->open();
    ASSERT_TRUE(syncSettled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.visibleTexts().contains("Sync Now"); }, 5000));

    EXPECT_EQ(iconOf(rowName("google", 1)), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(iconOf(rowName("slack", 2)), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(iconOf(rowName("slack", 3)), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(iconOf(rowName("outlook", 4)), QStringLiteral("xmark.circle.fill"));
    EXPECT_EQ(iconOf(rowName("imap", 5)), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_TRUE(
        scene.text(QStringLiteral("lastSynced")).startsWith(QStringLiteral("Last synced ")));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("settings-1-screen"));

    // A healthy row under the pointer offers Remove only; the refused Google row Reconnect too.
    hover(rowName("slack", 2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return inRow(rowName("slack", 2), QStringLiteral("removeButton")) != nullptr; },
        5000));
    EXPECT_EQ(inRow(rowName("slack", 2), QStringLiteral("reconnectButton")), nullptr);
    EXPECT_EQ(inRow(rowName("slack", 2), QStringLiteral("statusIcon")), nullptr);
    hover(rowName("google", 1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return inRow(rowName("google", 1), QStringLiteral("reconnectButton")) != nullptr; },
        5000));
    EXPECT_EQ(inRow(rowName("slack", 2), QStringLiteral("removeButton")), nullptr);
    EXPECT_EQ(iconOf(rowName("slack", 2)), QStringLiteral("checkmark.circle.fill"));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("settings-2-hover"));
    scene.click(inRow(rowName("google", 1), QStringLiteral("reconnectButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !google.reconnectCalls.isEmpty(); }, 5000));
    EXPECT_EQ(google.reconnectCalls.first().second, uuid(1));

    // Remove asks first; Cancel keeps the account, Remove in the dialog takes it away.
    hover(rowName("slack", 3));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return inRow(rowName("slack", 3), QStringLiteral("removeButton")) != nullptr; },
        5000));
    scene.click(inRow(rowName("slack", 3), QStringLiteral("removeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("removeAccountDialog"); }, 5000));
    scene.click(QStringLiteral("cancelRemoveButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("removeAccountDialog"); }, 5000));
    EXPECT_TRUE(slack.disconnectCalls.isEmpty());
    hover(rowName("slack", 3));
    scene.click(inRow(rowName("slack", 3), QStringLiteral("removeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("confirmRemoveButton"); }, 5000));
    scene.click(QStringLiteral("confirmRemoveButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown(rowName("slack", 3)); }, 5000));
    EXPECT_EQ(slack.disconnectCalls.value(0).second, uuid(3));
}

// A Notion row keeps its status icon under the pointer and offers no Remove: its gear opens the
// workspace's preferences, and the account goes once the sheet's disconnect is confirmed.
TEST_F(SettingsScreenTest, aNotionRowOpensItsPreferencesAndIsRemovedFromThere)
{
    show();
    const QString row = rowName("notion", 6);
    hover(row);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene.item(row)->property("hovering").toBool(); }, 5000));
    EXPECT_EQ(inRow(row, QStringLiteral("removeButton")), nullptr);
    EXPECT_EQ(iconOf(row), QStringLiteral("circle.fill"));
    EXPECT_EQ(inRow(rowName("slack", 2), QStringLiteral("preferencesButton")), nullptr);

    scene.click(inRow(row, QStringLiteral("preferencesButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("accountName"); }, 5000));
    EXPECT_EQ(scene.text(QStringLiteral("accountName")), QStringLiteral("Acme Engineering"));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("settings-4-notion"));
    scene.click(QStringLiteral("closeButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("accountName"); }, 5000));
    EXPECT_TRUE(notion.disconnectCalls.isEmpty());

    scene.click(inRow(row, QStringLiteral("preferencesButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("disconnectButton"); }, 5000));
    scene.click(QStringLiteral("disconnectButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("confirmDisconnect"); }, 5000));
    scene.click(QStringLiteral("confirmDisconnect"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown(row); }, 5000));
    EXPECT_FALSE(scene.shown("accountName"));
    EXPECT_EQ(notion.disconnectCalls, (QList<QPair<QString, QUuid>>{{"notion", uuid(6)}}));
}

// A Todoist row's gear opens the account's own sheet, whose switches write that account's entry.
TEST_F(SettingsScreenTest, aTodoistRowOpensItsPreferences)
{
    show();
    const QString row = rowName("todoist", 7);
    QQuickItem* gear = inRow(row, QStringLiteral("preferencesButton"));
    ASSERT_TRUE(gear);
    scene.click(gear);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("accountName"); }, 5000));
    EXPECT_EQ(scene.text(QStringLiteral("accountName")), QStringLiteral("Ada Lovelace"));
    EXPECT_TRUE(scene.visibleTexts().contains(QStringLiteral("Todoist Preferences")));

    scene.click(QStringLiteral("filter_showAllTasks"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return todoistSettings.settings(uuid(7)).showAllTasks; }, 5000));
    EXPECT_EQ(todoistSettings.settings(uuid(6)), TodoistAccountSettings{});
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("settings-5-todoist"));
    scene.click(QStringLiteral("closeButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("accountName"); }, 5000));
    EXPECT_TRUE(todoist.disconnectCalls.isEmpty());
}

TEST_F(SettingsScreenTest, aiBlockSupportAndSignOutBehindItsConfirmation)
{
    show();
    EXPECT_EQ(scene.text(QStringLiteral("avatarInitial")), QStringLiteral("A"));
    EXPECT_EQ(scene.text(QStringLiteral("userEmail")), QStringLiteral("anna.berg@example.com"));

    // Switched off, the AI block is its switch alone; on, the status and the count show.
    ASSERT_FALSE(ai.isEnabled());
    EXPECT_FALSE(scene.shown("aiStatusLine"));
    scene.click(QStringLiteral("aiSwitch"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("aiStatusLine"); }, 5000));
    EXPECT_EQ(defaults.boolean(AIServiceManager::kEnabledKey), true);
    EXPECT_EQ(scene.text(QStringLiteral("aiStatusText")), QStringLiteral("API key not configured"));
    EXPECT_EQ(scene.text(QStringLiteral("aiRemaining")), QStringLiteral("200 left today"));

    scene.click(QStringLiteral("supportRow"));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:support@ovra.app"))}));

    scene.click(QStringLiteral("signOutButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("signOutDialog"); }, 5000));
    EXPECT_TRUE(scene.visibleTexts().contains(QStringLiteral("Sign out of Ovra?")));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("settings-3-sign-out"));
    scene.click(QStringLiteral("cancelSignOutButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("signOutDialog"); }, 5000));
    EXPECT_TRUE(user.manager->isAuthenticated());

    scene.click(QStringLiteral("signOutButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("confirmSignOutButton"); }, 5000));
    scene.click(QStringLiteral("confirmSignOutButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !user.manager->isAuthenticated(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("userRow"); }, 5000));
}

TEST_F(SettingsScreenTest, withoutAccountsOnlyTheProvidersToConnectShow)
{
    google.list.clear();
    slack.list.clear();
    microsoft.list.clear();
    imap.list.clear();
    notion.list.clear();
    todoist.list.clear();
    show();
    EXPECT_FALSE(scene.shown("syncLine"));
    EXPECT_FALSE(scene.shown("accountsDivider"));
    EXPECT_TRUE(scene.shown("connectAccountsCaption"));
    EXPECT_TRUE(scene.visibleTexts().contains(QStringLiteral("Connect Slack")));

    // An add row's background shows only while the pointer is over it.
    QQuickItem* row = scene.item(QStringLiteral("addAccount_slack"));
    ASSERT_TRUE(row);
    const auto fill = [&] {
        return row->property("background").value<QQuickItem*>()->property("color").value<QColor>();
    };
    EXPECT_EQ(fill().alpha(), 0);
    hover(QStringLiteral("addAccount_slack"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill().alpha() > 0; }, 5000));
    QTest::mouseMove(&view, QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill().alpha() == 0; }, 5000));
}
