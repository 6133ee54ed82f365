// The onboarding screen: a real step machine over ovra-server with fake account managers,
// driven by clicks, with a screenshot of each step (light and dark).
#include "FakeAccountManager.h"
#include "FakeIMAPClient.h"
#include "FakeIMAPCloudSync.h"
#include "IMAPAccountManager.h"
#include "IMAPConnectionViewModel.h"
#include "IMAPKeychainManager.h"
#include "InMemoryKeychain.h"
#include "MultiStepOnboardingCoordinator.h"
#include "OnboardingFixture.h"
#include "PersistenceController.h"
#include "QmlTypes.h"
#include "QuickScene.h"

#include <QQmlEngine>

using namespace ovra;
using namespace ovra::test;

namespace {

class OnboardingViewTest : public OnboardingFixture
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override
    {
        OnboardingFixture::SetUp();
        AccountManagers managers;
        managers.imap = &imap;
        managers.slack = &slack;
        managers.appleCalendar = &calendar;
        managers.google = &google;
        machine = std::make_unique<MultiStepOnboardingCoordinator>(
            MultiStepOnboardingCoordinator::Services{
                managers, service, states, center, clock,
                [](const QString&, const QMap<QString, QString>&) {},
                [this](const QUuid&) { return newWizard(); }, [this] { ++signOuts; }});
        registerQmlTypes(*view.engine());
        view.setInitialProperties(
            {{QStringLiteral("coordinator"), QVariant::fromValue(machine.get())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(960, 720);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/MultiStepOnboardingView.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    /// Saves the window once the step's fade-in has ended.
    void snapshot(const QString& name)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (QQuickItem* i : scene.allItems()) {
                    if (i->objectName().startsWith(QLatin1String("questions-")) && i->opacity() < 1)
                        return false;
                }
                return true;
            },
            10000));
        scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), name);
    }

    /// Group titles from top to bottom.
    QStringList groupTitles() const
    {
        QMap<qreal, QString> byTop;
        for (QQuickItem* i : scene.allItems()) {
            if (i->isVisible() && i->objectName().startsWith(QLatin1String("accountGroup_")))
                byTop.insert(i->mapToScene({0, 0}).y(), i->property("title").toString());
        }
        return byTop.values();
    }

    /// The visible item of that name inside `ancestor`.
    QQuickItem* within(QQuickItem* ancestor, const QString& name) const
    {
        for (QQuickItem* i : scene.items(name)) {
            for (QQuickItem* p = i; p; p = p->parentItem()) {
                if (p == ancestor)
                    return i;
            }
        }
        return nullptr;
    }

    bool enabled(const QString& name) const { return scene.item(name)->isEnabled(); }

    /// Whether all of the visible item of that name lies inside every clipping item around it,
    /// that is, scrolled into view.
    bool wholeInView(const QString& name) const
    {
        const QList<QQuickItem*> found = scene.items(name);
        if (found.size() != 1)
            return false;
        const QRectF area = found[0]->mapRectToScene(found[0]->boundingRect());
        for (QQuickItem* p = found[0]->parentItem(); p; p = p->parentItem()) {
            if (p->clip() && !p->mapRectToScene(p->boundingRect()).contains(area))
                return false;
        }
        return true;
    }

    static ProviderAccount account(const QString& name)
    {
        return {QUuid::createUuid(), name, std::nullopt, QDateTime::currentDateTimeUtc(), {}, {}};
    }

    QObject* newWizard()
    {
        return new IMAPConnectionViewModel(imapManager, imapClient,
                                           [](const QString&, const QMap<QString, QString>&) {});
    }

    FakeAccountManager imap, slack, calendar, google;
    // The wizard's own stack, over a fake server.
    PersistenceController store{QStringLiteral(":memory:")};
    InMemoryKeychain backing;
    IMAPKeychainManager imapKeychain{backing};
    FakeIMAPClient imapClient;
    FakeIMAPCloudSync imapCloud{imapKeychain};
    UserDefaults imapDefaults{QStringLiteral(":memory:")};
    IMAPAccountManager imapManager{store,     imapKeychain, imapClient,
                                   imapCloud, center,       imapDefaults};
    std::unique_ptr<MultiStepOnboardingCoordinator> machine;
    int signOuts = 0;
    QQuickView view;
    QuickScene scene{view};
};

TEST_F(OnboardingViewTest, continueFollowsTheAccountsAndGroupsListThem)
{
    // Nothing connected: empty state, grey Continue that does nothing, no bottom bar.
    EXPECT_EQ(scene.text("accountCount"), QStringLiteral("0 connected accounts"));
    EXPECT_EQ(scene.text("statusLine"), QStringLiteral("Connect at least one account to continue"));
    EXPECT_TRUE(scene.shown("emptyState"));
    EXPECT_FALSE(scene.shown("bottomBar"));
    EXPECT_FALSE(enabled("continueButton"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(scene.item("progressFill")->width() - 240) < 1; }, 10000));
    int tiles = 0;
    for (QQuickItem* i : scene.allItems())
        tiles += i->objectName().startsWith(QLatin1String("providerCard_")) ? 1 : 0;
    EXPECT_EQ(tiles, 10);
    snapshot(QStringLiteral("onboarding-1-accounts-empty"));

    // One account: singular count, Continue enabled.
    imap.list = {account(QStringLiteral("ann@fastmail.com"))};
    center.post(QStringLiteral("imapAccountsDidChange"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled("continueButton"); }, 10000));
    EXPECT_EQ(scene.text("accountCount"), QStringLiteral("1 connected account"));
    EXPECT_EQ(scene.text("statusLine"), QStringLiteral("Ready to continue"));
    EXPECT_FALSE(scene.shown("emptyState"));

    // Groups in their fixed order, whatever order the accounts arrive in.
    calendar.list = {ProviderAccount{}};
    slack.list = {account(QStringLiteral("Acme")), account(QStringLiteral("Beta"))};
    machine->accountsViewModel()->loadConnectedAccounts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return groupTitles().size() == 3; }, 10000));
    EXPECT_EQ(groupTitles(), (QStringList{"Slack Workspaces", "Email Accounts (IMAP)",
                                          "Calendars on this computer"}));
    EXPECT_EQ(scene.text("accountCount"), QStringLiteral("4 connected accounts"));
    EXPECT_EQ(scene.items(QStringLiteral("accountRow")).size(), 4);
    snapshot(QStringLiteral("onboarding-2-accounts"));

    // A folded group keeps its header and hides its rows, and keeps folded across a rebuild.
    QQuickItem* slackGroup = scene.item(QStringLiteral("accountGroup_slack"));
    QQuickItem* header = within(slackGroup, QStringLiteral("groupHeader"));
    scene.click(header);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.items("accountRow").size() == 2; }, 10000));
    imap.list.append(account(QStringLiteral("bob@fastmail.com")));
    machine->accountsViewModel()->loadConnectedAccounts();
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.items(QStringLiteral("accountRow")).size(), 3);
    EXPECT_FALSE(slackGroup->property("isExpanded").toBool());
    scene.click(header);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.items("accountRow").size() == 5; }, 10000));

    // Removing asks first; only a confirmed removal reaches the manager.
    scene.click(within(scene.item(QStringLiteral("accountGroup_appleCalendar")),
                       QStringLiteral("removeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("removeAccountDialog"); }, 10000));
    EXPECT_TRUE(scene.visibleTexts().contains(QStringLiteral("Remove Account?")));
    snapshot(QStringLiteral("onboarding-3-remove-confirm"));
    scene.click(QStringLiteral("cancelRemoveButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("removeAccountDialog"); }, 10000));
    EXPECT_TRUE(calendar.disconnectCalls.isEmpty());
    scene.click(within(scene.item(QStringLiteral("accountGroup_appleCalendar")),
                       QStringLiteral("removeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("confirmRemoveButton"); }, 10000));
    scene.click(QStringLiteral("confirmRemoveButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return groupTitles().size() == 2; }, 10000));
    EXPECT_EQ(calendar.disconnectCalls.size(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("removeAccountDialog"); }, 10000));
    scene.click(QStringLiteral("signInLink"));
    EXPECT_EQ(signOuts, 1);
}

// Google accounts have their group, last; an address too long for the panel is shortened in
// the middle and shown whole while the pointer is over its row.
TEST_F(OnboardingViewTest, googleGroupAndLongAddresses)
{
    const QString longAddress =
        QStringLiteral("ann.lovelace.analytical.engine@example-university.co.uk");
    google.list = {account(longAddress)};
    imap.list = {account(QStringLiteral("ann@fastmail.com"))};
    machine->accountsViewModel()->loadConnectedAccounts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return groupTitles().size() == 2; }, 10000));
    EXPECT_EQ(groupTitles(), (QStringList{"Email Accounts (IMAP)", "Google Accounts"}));

    QQuickItem* row =
        within(scene.item(QStringLiteral("accountGroup_google")), QStringLiteral("accountRow"));
    ASSERT_TRUE(row);
    QQuickItem* address = within(row, QStringLiteral("accountEmail"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->property("text").toString(), longAddress);
    EXPECT_TRUE(address->property("truncated").toBool());
    EXPECT_EQ(address->property("elide").toInt(), int(Qt::ElideMiddle));
    EXPECT_FALSE(scene.shown(QStringLiteral("accountEmailTip")));

    QTest::mouseMove(&view, row->mapToScene({row->width() / 2, row->height() / 2}).toPoint());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene.visibleTexts().count(longAddress) == 2; }, 10000));
    snapshot(QStringLiteral("onboarding-google-group"));
}

// A tile of a service that has no integration here says so when tapped, instead of looking
// live and doing nothing; the line is scrolled into view under the tiles, which this window
// is too short to show whole; the next tile tapped clears the line.
TEST_F(OnboardingViewTest, aTileWithoutAnIntegrationSaysSoAtOnce)
{
    EXPECT_FALSE(scene.shown(QStringLiteral("connectNotice")));
    scene.click(QStringLiteral("providerCard_notion"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene.shown(QStringLiteral("connectNotice")); }, 10000));
    EXPECT_TRUE(
        scene.visibleTexts().contains(QStringLiteral("Notion is not available on this back end")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return wholeInView(QStringLiteral("connectNotice")); }, 5000));
    snapshot(QStringLiteral("onboarding-tile-unavailable"));

    scene.click(QStringLiteral("providerCard_slack"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !scene.shown(QStringLiteral("connectNotice")); }, 10000));
    EXPECT_EQ(slack.connectCalls, QStringList{QStringLiteral("slack")});
}

TEST_F(OnboardingViewTest, questionsEnableContinueByTheirRules)
{
    imap.list = {account(QStringLiteral("ann@fastmail.com"))};
    machine->accountsViewModel()->loadConnectedAccounts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled("continueButton"); }, 10000));
    scene.click(QStringLiteral("continueButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("bottomBar"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(scene.item("progressFill")->width() - 480) < 1; }, 10000));

    // First question: grey until an option is chosen.
    EXPECT_EQ(scene.text("questionTitle"), QStringLiteral("What do you want more of?"));
    EXPECT_EQ(scene.text("nextTitle"), QStringLiteral("Next"));
    EXPECT_FALSE(enabled("nextButton"));
    snapshot(QStringLiteral("onboarding-4-question-1-empty"));
    scene.click(QStringLiteral("option_calm"));
    EXPECT_TRUE(enabled("nextButton"));
    scene.click(QStringLiteral("option_habits"));
    EXPECT_EQ(machine->questionCoordinator()->currentSelections(),
              QSet<QString>{QStringLiteral("habits")});
    snapshot(QStringLiteral("onboarding-5-question-1"));
    scene.click(QStringLiteral("nextButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("questions-1"); }, 5000));

    // Second question: two at most; the others turn disabled and ignore clicks.
    scene.click(QStringLiteral("option_forget"));
    scene.click(QStringLiteral("option_reactive"));
    EXPECT_FALSE(enabled("option_screen_time"));
    scene.click(QStringLiteral("option_screen_time"));
    EXPECT_EQ(machine->questionCoordinator()->currentSelections().size(), 2);
    snapshot(QStringLiteral("onboarding-6-question-2"));
    scene.click(QStringLiteral("option_forget"));
    EXPECT_TRUE(enabled("option_screen_time"));

    // Back shows the first question with its choice; Skip moves on from the second.
    scene.click(QStringLiteral("backButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("questions-0"); }, 10000));
    EXPECT_TRUE(enabled("nextButton"));
    scene.click(QStringLiteral("nextButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("questions-1"); }, 5000));
    scene.click(QStringLiteral("skipButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("questions-2"); }, 5000));

    // Last question: "Continue", allowed with nothing chosen; it ends the onboarding.
    EXPECT_EQ(scene.text("nextTitle"), QStringLiteral("Continue"));
    EXPECT_TRUE(enabled("nextButton"));
    snapshot(QStringLiteral("onboarding-7-question-3"));
    scene.click(QStringLiteral("nextButton"));
    EXPECT_FALSE(enabled("skipButton")) << "buttons wait while the answer is saved";
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.isDashboardUnlocked(); }, 5000));
    EXPECT_EQ(answers().size(), 3);
}

TEST_F(OnboardingViewTest, imapTileOpensAFreshWizardEachTime)
{
    AccountsViewModel& accounts = *machine->accountsViewModel();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        scene.click(QStringLiteral("providerCard_imap"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("stepTitle"); }, 10000));
        EXPECT_TRUE(accounts.showIMAPConnectionSheet());
        EXPECT_EQ(scene.text("stepTitle"), QStringLiteral("Email Address"));
        EXPECT_TRUE(scene.item("emailField")->property("text").toString().isEmpty());
        if (round == 0) {
            const auto* wizard = scene.item("imapSheet")->property("item").value<QQuickItem*>();
            ASSERT_TRUE(wizard);
            EXPECT_EQ(wizard->size(), QSizeF(480, 520)) << "the wizard keeps its frame";
            snapshot(QStringLiteral("onboarding-8-imap-sheet"));
            scene.item("emailField")->setProperty("text", QStringLiteral("ann@fastmail.com"));
        }
        // The wizard's close button shuts the sheet and tells the model.
        scene.click(QStringLiteral("closeButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("stepTitle"); }, 10000));
        EXPECT_FALSE(accounts.showIMAPConnectionSheet());
    }
    EXPECT_EQ(accounts.rowCount(), 0);
}

} // namespace
