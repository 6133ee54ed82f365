// The accounts list built from fake provider managers, and connect and disconnect dispatched
// to them with their usage events and rebuilds.
#include "AccountsViewModel.h"
#include "Await.h"
#include "Clock.h"
#include "FakeAccountManager.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "SignInPage.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

using Event = QPair<QString, QMap<QString, QString>>;

QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

QString upper(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QDateTime at(int day)
{
    return QDateTime(QDate(2026, 3, day), QTime(9, 0), Qt::UTC);
}

ProviderAccount account(int n, const QString& name, std::optional<QString> detail = {})
{
    return {uuid(n), name, std::move(detail), at(n), {}, {}};
}

class AccountsViewModelTest : public ::testing::Test
{
protected:
    AccountManagers allManagers()
    {
        return {.google = &google,
                .slack = &slack,
                .notion = &notion,
                .linear = &linear,
                .microsoft = &microsoft,
                .imap = &imap,
                .appleReminders = &appleReminders,
                .appleCalendar = &appleCalendar,
                .todoist = &todoist,
                .ticktick = &ticktick};
    }

    std::unique_ptr<AccountsViewModel> makeModel(AccountManagers managers,
                                                 AccountsViewModel::WizardFactory wizard = {})
    {
        auto model = std::make_unique<AccountsViewModel>(
            managers, center, clock,
            [this](const QString& name, const QMap<QString, QString>& params) {
                events.append({name, params});
            },
            std::move(wizard));
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return model;
    }

    static QStringList ids(const AccountsViewModel& model)
    {
        QStringList out;
        for (const ConnectedAccount& a : model.connectedAccounts())
            out.append(a.id);
        return out;
    }

    static QStringList available(const AccountsViewModel& model)
    {
        QStringList out;
        for (const AccountProvider& p : model.availableProviders())
            out.append(p.id);
        return out;
    }

    static Event connected(const QString& provider)
    {
        return {QStringLiteral("accountConnected"), {{QStringLiteral("provider"), provider}}};
    }

    static Event disconnected(const QString& provider)
    {
        return {QStringLiteral("accountDisconnected"), {{QStringLiteral("provider"), provider}}};
    }

    FakeAccountManager google, slack, notion, linear, microsoft, imap, todoist, ticktick,
        appleReminders, appleCalendar;
    NotificationCenter center;
    ManualClock clock{at(20)};
    QList<Event> events;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

const QStringList kAllAvailable{"slack", "notion",  "linear",   "outlook",        "teams",
                                "imap",  "todoist", "ticktick", "appleReminders", "appleCalendar"};

TEST_F(AccountsViewModelTest, nothingConnectedListsNoRowAndOffersTenProviders)
{
    auto model = makeModel(allManagers());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(available(*model), kAllAvailable);
    EXPECT_FALSE(model->showIMAPConnectionSheet());

    // Providers whose integration is not there yet are offered all the same.
    auto bare = makeModel({});
    EXPECT_EQ(bare->rowCount(), 0);
    EXPECT_EQ(available(*bare), kAllAvailable);
}

TEST_F(AccountsViewModelTest, rowsFollowProviderOrderWithTheirTexts)
{
    ProviderAccount g1 = account(1, "ann@gmail.com");
    g1.status = GoogleAccountStatus::needsReauth;
    ProviderAccount g2 = account(2, "Google Account");
    g2.status = GoogleAccountStatus::ok;
    google.list = {g1, g2};
    ticktick.list = {account(3, "tt-user")};
    todoist.list = {account(4, "Todo Ann")};
    imap.list = {account(5, "ann@fastmail.com")};
    slack.list = {account(6, "Acme"), account(7, "Beta", QStringLiteral("ann@beta.io"))};
    notion.list = {account(8, "Notes")};
    linear.list = {account(9, "org-42", QStringLiteral("ann@linear.app"))};
    ProviderAccount both = account(10, "ann@outlook.com");
    ProviderAccount teamsOnly = account(11, "bob@outlook.com");
    teamsOnly.services = QStringList{QStringLiteral("teams")};
    ProviderAccount none = account(12, "carl@outlook.com");
    none.services = QStringList{};
    microsoft.list = {both, teamsOnly, none};
    appleCalendar.list = {ProviderAccount{{}, {}, {}, at(13), {}, {}}};
    appleReminders.list = {ProviderAccount{}}; // connected, never synced

    auto model = makeModel(allManagers());
    const QStringList expected{
        "google-" + upper(uuid(1)),   "google-" + upper(uuid(2)),  "slack-" + upper(uuid(6)),
        "slack-" + upper(uuid(7)),    "notion-" + upper(uuid(8)),  "linear-" + upper(uuid(9)),
        "outlook-" + upper(uuid(10)), "teams-" + upper(uuid(10)),  "teams-" + upper(uuid(11)),
        "imap-" + upper(uuid(5)),     "appleReminders-local",      "appleCalendar-local",
        "todoist-" + upper(uuid(4)),  "ticktick-" + upper(uuid(3))};
    EXPECT_EQ(ids(*model), expected);

    const QList<ConnectedAccount>& rows = model->connectedAccounts();
    EXPECT_EQ(rows[0].provider.name, QStringLiteral("Google Calendar"));
    EXPECT_EQ(rows[0].status, GoogleAccountStatus::needsReauth);
    EXPECT_EQ(rows[0].googleAccountId, uuid(1));
    EXPECT_EQ(rows[1].email, QStringLiteral("Google Account"));
    EXPECT_EQ(rows[2].email, QStringLiteral("Acme"));
    EXPECT_EQ(rows[3].email, QStringLiteral("Beta \u2022 ann@beta.io"));
    EXPECT_EQ(rows[3].email.toUtf8().size(), QByteArray("Beta").size() + 5 + 11);
    EXPECT_EQ(rows[5].email, QStringLiteral("org-42 \u2022 ann@linear.app"));
    EXPECT_EQ(rows[6].provider.id, QStringLiteral("outlook"));
    EXPECT_EQ(rows[7].email, rows[6].email);
    EXPECT_EQ(rows[7].connectedAt, at(10));
    EXPECT_EQ(rows[10].email, QStringLiteral("Reminders on this computer"));
    EXPECT_EQ(rows[10].connectedAt, at(20)); // the time of the rebuild
    EXPECT_EQ(rows[11].email, QStringLiteral("Calendars on this computer"));
    EXPECT_EQ(rows[11].connectedAt, at(13));
    for (const ConnectedAccount& row : rows) {
        EXPECT_FALSE(row.isActive) << row.id.toStdString();
        if (row.provider.id != QLatin1String("google")) {
            EXPECT_FALSE(row.status) << row.id.toStdString();
            EXPECT_FALSE(row.googleAccountId) << row.id.toStdString();
        }
    }
    // Connected local sources are no longer offered; the others always are.
    EXPECT_EQ(available(*model), kAllAvailable.mid(0, 8));

    // What views read through the roles.
    const QModelIndex first = model->index(3);
    EXPECT_EQ(first.data(AccountsViewModel::EmailRole).toString(), rows[3].email);
    EXPECT_EQ(first.data(AccountsViewModel::ProviderIdRole).toString(), QStringLiteral("slack"));
    EXPECT_EQ(model->index(0).data(AccountsViewModel::StatusRole).toString(),
              QStringLiteral("needsReauth"));
}

TEST_F(AccountsViewModelTest, changeEventsRebuildWithoutResettingTheList)
{
    imap.list = {account(1, "a@x.org"), account(2, "b@x.org")};
    auto model = makeModel(allManagers());
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model.get(), &AccountsViewModel::connectedAccountsChanged);

    imap.list = {account(2, "b@x.org"), account(3, "c@x.org")};
    center.post(QStringLiteral("reminderDidFire")); // not one the list follows
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->connectedAccounts()[0].email, QStringLiteral("a@x.org"));

    center.post(QStringLiteral("imapAccountsDidChange"));
    EXPECT_EQ(model->connectedAccounts()[0].email, QStringLiteral("a@x.org")) << "queued";
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 10000));
    EXPECT_EQ(ids(*model), (QStringList{"imap-" + upper(uuid(2)), "imap-" + upper(uuid(3))}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);

    // The same list again changes nothing.
    center.post(QStringLiteral("appleCalendarDidConnect"));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);

    // Events after the model is gone reach nothing.
    tester.reset();
    model.reset();
    center.post(QStringLiteral("imapAccountsDidChange"));
    QCoreApplication::processEvents();
}

// A list read through the keychain turns the event loop: the model may be rebuilt or discarded
// before the read returns. The rebuild's rows stay; a discarded model is not touched again.
TEST_F(AccountsViewModelTest, aBuildOvertakenWhileAListIsReadIsDropped)
{
    auto model = makeModel(allManagers());
    slack.whileListing = [&] {
        slack.whileListing = nullptr;
        google.list = {account(1, "ann@gmail.com")};
        model->loadConnectedAccounts();
    };
    model->loadConnectedAccounts();
    EXPECT_EQ(ids(*model), QStringList{"google-" + upper(uuid(1))});

    slack.whileListing = [&] {
        slack.whileListing = nullptr;
        tester.reset();
        model.reset();
    };
    google.list.clear();
    QPointer<AccountsViewModel> discarded(model.get());
    discarded->loadConnectedAccounts();
    EXPECT_FALSE(discarded);
}

TEST_F(AccountsViewModelTest, connectDispatchesToTheProvidersManager)
{
    struct Case
    {
        const char* provider;
        FakeAccountManager* manager;
        bool granted;
    };
    const QList<Case> cases{
        {"google", &google, true},
        {"slack", &slack, true},
        {"notion", &notion, false},
        {"linear", &linear, true},
        {"outlook", &microsoft, true},
        {"teams", &microsoft, false},
        {"todoist", &todoist, true},
        {"ticktick", &ticktick, false},
        {"appleReminders", &appleReminders, true},
        {"appleCalendar", &appleCalendar, false},
    };
    auto model = makeModel(allManagers());
    int n = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        const QString id = QString::fromLatin1(c.provider);
        events.clear();
        c.manager->connectCalls.clear();
        c.manager->grant = c.granted;
        c.manager->accountOnConnect = account(++n, id + "-account");
        c.manager->accountOnConnect->services = QStringList{id};
        const int before = model->rowCount();

        await(model->connect(id));

        EXPECT_EQ(c.manager->connectCalls, QStringList{id});
        // Only a connect that connected something is reported.
        EXPECT_EQ(events, c.granted ? QList<Event>{connected(id)} : QList<Event>{});
        // The list is rebuilt at once, not only on the manager's event.
        EXPECT_EQ(model->rowCount(), before + (c.granted ? 1 : 0));
    }
    EXPECT_FALSE(available(*model).contains(QStringLiteral("appleReminders")));
    EXPECT_TRUE(available(*model).contains(QStringLiteral("appleCalendar")));
}

TEST_F(AccountsViewModelTest, imapAndUnknownProvidersConnectNothing)
{
    auto model = makeModel(allManagers());
    QSignalSpy sheet(model.get(), &AccountsViewModel::showIMAPConnectionSheetChanged);
    await(model->connect(QStringLiteral("imap")));
    await(model->connect(QStringLiteral("imap")));
    EXPECT_TRUE(model->showIMAPConnectionSheet());
    EXPECT_EQ(sheet.count(), 1);
    EXPECT_TRUE(imap.connectCalls.isEmpty());
    const Event started{QStringLiteral("imapFlowStarted"), {}};
    EXPECT_EQ(events, (QList<Event>{started, started}));

    events.clear();
    for (const char* id : {"gmail", "", "Slack"})
        await(model->connect(QString::fromLatin1(id)));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(slack.connectCalls.isEmpty());

    // A provider without an integration is shown but connects nothing.
    auto bare = makeModel({});
    await(bare->connect(QStringLiteral("slack")));
    EXPECT_TRUE(events.isEmpty());
}

// Every connect that ends without connecting says why, once it has ended; a cancel, a
// success and the next connect leave nothing to read.
TEST_F(AccountsViewModelTest, aFailedConnectSaysWhy)
{
    struct Case
    {
        const char* name;
        const char* provider;
        FakeAccountManager* manager;
        bool granted;
        std::optional<ConnectFailure> failure;
        QString notice;
    };
    const QList<Case> cases{
        {"not offered", "notion", &notion, false,
         ConnectFailure{true, QStringLiteral("OVRA_SERVER_NOTION_CLIENT_ID")},
         "Notion is not available on this back end: an administrator offers it by setting "
         "OVRA_SERVER_NOTION_CLIENT_ID on the server."},
        {"timed out", "teams", &microsoft, false,
         ConnectFailure{false, QStringLiteral("Authentication timed out")},
         "Could not connect Teams. Authentication timed out."},
        {"refused", "slack", &slack, false,
         ConnectFailure{false, QStringLiteral("Authorization denied: Slack did not grant access.")},
         "Could not connect Slack. Authorization denied: Slack did not grant access."},
        {"cancelled", "linear", &linear, false, std::nullopt, {}},
        {"connected", "todoist", &todoist, true, std::nullopt, {}},
    };
    auto model = makeModel(allManagers());
    QSignalSpy changed(model.get(), &AccountsViewModel::connectNoticeChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the connect before left is cleared as the next one starts.
        slack.grant = false;
        slack.failure = ConnectFailure{false, QStringLiteral("Network error: offline")};
        await(model->connect(QStringLiteral("slack")));
        ASSERT_EQ(model->connectNotice(),
                  QStringLiteral("Could not connect Slack. Network error: offline."));

        c.manager->grant = c.granted;
        c.manager->failure = c.failure;
        await(model->connect(QString::fromLatin1(c.provider)));
        EXPECT_EQ(model->connectNotice(), c.notice);
    }
    EXPECT_GT(changed.count(), 0);
}

// A sign-in page no browser took is shown to copy while its connect waits, and gives way to
// the connect's outcome; with no connect waiting the offer is not shown.
TEST_F(AccountsViewModelTest, aSignInPageNoBrowserTookIsShownWhileItsConnectWaits)
{
    auto model = makeModel(allManagers());
    const QUrl page(QStringLiteral("http://127.0.0.1:54321/functions/v1/slack-oauth/authorize"));
    center.post(signInPage::kNotOpened, page);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->connectNotice(), QString()) << "no connect waits";

    QString shown;
    QUrl link;
    slack.whileConnecting = [&]() -> QCoro::Task<> {
        center.post(signInPage::kNotOpened, page);
        co_await qCoro(model.get(), &AccountsViewModel::connectNoticeChanged);
        shown = model->connectNotice();
        link = model->connectLink();
    };
    slack.grant = false;
    slack.failure = ConnectFailure{false, QStringLiteral("Authentication timed out")};
    await(model->connect(QStringLiteral("slack")));
    EXPECT_EQ(shown, QStringLiteral("Could not open the browser. To connect Slack, open this "
                                    "link in your browser:"));
    EXPECT_EQ(link, page);
    EXPECT_EQ(model->connectNotice(),
              QStringLiteral("Could not connect Slack. Authentication timed out."));
    EXPECT_EQ(model->connectLink(), QUrl());
}

TEST_F(AccountsViewModelTest, disconnectRemovesOneAccountThroughItsManager)
{
    google.list = {account(1, "ann@gmail.com")};
    slack.list = {account(2, "Acme")};
    microsoft.list = {account(3, "ann@outlook.com")};
    microsoft.list[0].services = QStringList{QStringLiteral("outlook"), QStringLiteral("teams")};
    imap.list = {account(4, "ann@fastmail.com"), account(5, "bob@fastmail.com")};
    appleReminders.list = {ProviderAccount{}};
    auto model = makeModel(allManagers());

    struct Case
    {
        QString rowId;
        FakeAccountManager* manager;
        QString provider;
        QUuid id;
    };
    const QList<Case> cases{
        {"google-" + upper(uuid(1)), &google, "google", uuid(1)},
        {"slack-" + upper(uuid(2)), &slack, "slack", uuid(2)},
        {"outlook-" + upper(uuid(3)), &microsoft, "outlook", uuid(3)},
        {"imap-" + upper(uuid(5)), &imap, "imap", uuid(5)},
        {"appleReminders-local", &appleReminders, "appleReminders", QUuid()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowId.toStdString());
        events.clear();
        const auto row =
            std::find_if(model->connectedAccounts().begin(), model->connectedAccounts().end(),
                         [&](const ConnectedAccount& a) { return a.id == c.rowId; });
        ASSERT_NE(row, model->connectedAccounts().end());
        await(model->disconnect(*row));
        EXPECT_EQ(c.manager->disconnectCalls.value(0), qMakePair(c.provider, c.id));
        EXPECT_EQ(events, QList<Event>{disconnected(c.provider)});
        EXPECT_FALSE(ids(*model).contains(c.rowId));
    }
    // Removing the Outlook row leaves the account's Teams row to the manager.
    EXPECT_TRUE(ids(*model).contains("teams-" + upper(uuid(3))));
    EXPECT_TRUE(ids(*model).contains("imap-" + upper(uuid(4))));
    EXPECT_TRUE(available(*model).contains(QStringLiteral("appleReminders")));
}

TEST_F(AccountsViewModelTest, rowThatNamesNoAccountRemovesNothing)
{
    slack.list = {account(1, "Acme"), account(2, "Beta")};
    imap.list = {account(3, "ann@fastmail.com")};
    auto model = makeModel(allManagers());
    const AccountProvider slackProvider = *AccountProvider::withId(QStringLiteral("slack"));
    const AccountProvider imapProvider = *AccountProvider::withId(QStringLiteral("imap"));
    const AccountProvider googleProvider = *AccountProvider::withId(QStringLiteral("google"));
    const QList<ConnectedAccount> rows{
        {QStringLiteral("slack-"), slackProvider, "Acme", at(1), {}, {}, false},
        {QStringLiteral("slack-not-a-uuid"), slackProvider, "Acme", at(1), {}, {}, false},
        {QStringLiteral("imap-") + upper(uuid(3)).left(30),
         imapProvider,
         "x",
         at(1),
         {},
         {},
         false},
        {QStringLiteral("google-") + upper(uuid(9)), googleProvider, "x", at(1), {}, {}, false},
        {QStringLiteral("gmail-1"),
         {QStringLiteral("gmail"), "Gmail", "envelope"},
         "x",
         at(1),
         {},
         {},
         false},
    };
    LogCapture log;
    for (const ConnectedAccount& row : rows)
        await(model->disconnect(row));
    EXPECT_TRUE(slack.disconnectCalls.isEmpty());
    EXPECT_TRUE(imap.disconnectCalls.isEmpty());
    EXPECT_TRUE(google.disconnectCalls.isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(log.lines().filter(QStringLiteral("names no account; nothing removed")).size(), 4);
}

TEST(AccountProviderTest, signalSourceStandsForEachProvider)
{
    const QList<QPair<QString, SignalSource>> cases{
        {"google", SignalSource::calendar},   {"slack", SignalSource::slack},
        {"outlook", SignalSource::outlook},   {"teams", SignalSource::teams},
        {"imap", SignalSource::imap},         {"appleReminders", SignalSource::appleReminders},
        {"ticktick", SignalSource::ticktick}, {"gmail", SignalSource::gmail},
        {"message", SignalSource::gmail},     {"", SignalSource::gmail},
    };
    for (const auto& [id, source] : cases)
        EXPECT_EQ(signalSource(id), source) << id.toStdString();
}

} // namespace

// Every row carries its manager's own status, and Reconnect goes to that row's manager with
// its account; a mailbox asks for its new password in the wizard, opened for that mailbox. A
// row that does not need it reconnects nothing.
TEST_F(AccountsViewModelTest, reconnectGoesToTheRowsOwnManager)
{
    const auto refused = [](ProviderAccount a) {
        a.status = GoogleAccountStatus::needsReauth;
        return a;
    };
    google.list = {refused(account(1, "ann@gmail.com"))};
    ProviderAccount outlookOnly = refused(account(2, "ann@outlook.com"));
    outlookOnly.services = QStringList{QStringLiteral("outlook")};
    microsoft.list = {outlookOnly};
    imap.list = {refused(account(3, "ann@fastmail.com")), account(4, "bob@fastmail.com")};
    QList<QUuid> wizards;
    auto model = makeModel(allManagers(), [&wizards](const QUuid& reconnecting) {
        wizards.append(reconnecting);
        return new QObject;
    });

    const QList<ConnectedAccount> rows = model->connectedAccounts();
    ASSERT_EQ(rows.size(), 4);
    for (int i : {0, 1, 2})
        EXPECT_EQ(rows[i].status, GoogleAccountStatus::needsReauth) << rows[i].id.toStdString();
    EXPECT_EQ(model->index(1).data(AccountsViewModel::StatusRole).toString(),
              QStringLiteral("needsReauth"));
    for (const ConnectedAccount& row : rows)
        await(model->reconnect(row));

    using Call = QPair<QString, QUuid>;
    EXPECT_EQ(google.reconnectCalls, (QList<Call>{{QStringLiteral("google"), uuid(1)}}));
    EXPECT_EQ(microsoft.reconnectCalls, (QList<Call>{{QStringLiteral("outlook"), uuid(2)}}));
    EXPECT_TRUE(imap.reconnectCalls.isEmpty());
    EXPECT_TRUE(model->showIMAPConnectionSheet());
    EXPECT_TRUE(google.connectCalls.isEmpty());
    EXPECT_TRUE(events.isEmpty()) << "a reconnect is no new connection";
    delete model->newIMAPConnectionViewModel();
    model->setShowIMAPConnectionSheet(false);
    await(model->connect(QStringLiteral("imap")));
    delete model->newIMAPConnectionViewModel();
    EXPECT_EQ(wizards, (QList<QUuid>{uuid(3), QUuid()})) << "that mailbox, then a new one";
}
