// The wizard's view model: provider autofill, derived values, the test-and-save flow, its
// usage events, and cancellation.
#include "Await.h"
#include "FakeIMAPClient.h"
#include "FakeIMAPCloudSync.h"
#include "IMAPAccountManager.h"
#include "IMAPConnectionViewModel.h"
#include "IMAPKeychainManager.h"
#include "IMAPPrinters.h"
#include "InMemoryKeychain.h"
#include "NotificationCenter.h"
#include "PersistenceController.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

using namespace ovra;
using namespace ovra::test;
using Step = IMAPConnectionViewModel::ConnectionStep;
using Status = IMAPConnectionViewModel::TestingStatus;

namespace {

class IMAPConnectionViewModelTest : public ::testing::Test
{
protected:
    IMAPConnectionViewModelTest() { m_vm.setConnectPause(std::chrono::milliseconds(1)); }

    void runToEnd()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_vm.isRunning(); }, 5000));
    }

    PersistenceController m_store{QStringLiteral(":memory:")};
    InMemoryKeychain m_backing;
    IMAPKeychainManager m_keychain{m_backing};
    FakeIMAPClient m_client;
    FakeIMAPCloudSync m_cloud{m_keychain};
    NotificationCenter m_center;
    UserDefaults m_defaults{QStringLiteral(":memory:")};
    IMAPAccountManager m_manager{m_store, m_keychain, m_client, m_cloud, m_center, m_defaults};
    QList<std::pair<QString, QMap<QString, QString>>> m_events;
    IMAPConnectionViewModel m_vm{m_manager, m_client,
                                 [this](const QString& n, const QMap<QString, QString>& p) {
                                     m_events.append({n, p});
                                 }};
};

} // namespace

TEST_F(IMAPConnectionViewModelTest, providerAutofill)
{
    EXPECT_EQ(m_vm.currentStep(), Step::emailInput);
    EXPECT_EQ(m_vm.imapPort(), QStringLiteral("993"));
    QSignalSpy hostChanges(&m_vm, &IMAPConnectionViewModel::imapHostChanged);

    m_vm.setEmail(QStringLiteral("ann@gmail.com"));
    EXPECT_EQ(m_vm.detectedProvider(), IMAPProvider::gmail);
    EXPECT_EQ(m_vm.imapHost(), imapProvider::imapHost(IMAPProvider::gmail));
    EXPECT_TRUE(m_vm.showAppPasswordInstructions());

    m_vm.setEmail(QStringLiteral("ann@fastmail.com"));
    EXPECT_EQ(m_vm.imapHost(), imapProvider::imapHost(IMAPProvider::fastmail));
    EXPECT_FALSE(m_vm.showAppPasswordInstructions());
    EXPECT_EQ(hostChanges.count(), 2);

    m_vm.setEmail(QStringLiteral("ann@proton.me"));
    EXPECT_EQ(m_vm.imapHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m_vm.imapPort(), QStringLiteral("1143"));
    EXPECT_EQ(m_vm.effectiveSecurity(), IMAPSecurity::tls);
    m_vm.setImapPort(QStringLiteral("5"));
    EXPECT_EQ(m_vm.effectivePort(), 1143);

    // Cut to a one-letter top-level domain: invalid, provider back to custom, fields kept.
    m_vm.setEmail(QStringLiteral("ann@proton.m"));
    EXPECT_FALSE(m_vm.isValidEmail());
    EXPECT_EQ(m_vm.detectedProvider(), IMAPProvider::custom);
    EXPECT_EQ(m_vm.imapHost(), QStringLiteral("127.0.0.1"));
    m_vm.setEmail(QStringLiteral("ann@example.org "));
    EXPECT_FALSE(m_vm.isValidEmail());
}

TEST_F(IMAPConnectionViewModelTest, derivedValuesForCustomServers)
{
    m_vm.setEmail(QStringLiteral("ann@example.org"));
    EXPECT_FALSE(m_vm.canConnect());
    m_vm.setPassword(QStringLiteral("pw"));
    EXPECT_FALSE(m_vm.canConnect());
    m_vm.setImapHost(QStringLiteral("mail.example.org"));
    EXPECT_TRUE(m_vm.canConnect());
    EXPECT_EQ(m_vm.effectiveUsername(), QStringLiteral("ann@example.org"));
    m_vm.setUsername(QStringLiteral("ann"));
    EXPECT_EQ(m_vm.effectiveUsername(), QStringLiteral("ann"));

    const std::pair<const char*, int> ports[] = {{"", 993},        {"143", 143},
                                                 {"+143", 143},    {" 143", 993},
                                                 {"14x", 993},     {"99999999999999999999", 993},
                                                 {"70000", 65536}, {"0", 0}};
    for (const auto& [text, port] : ports) {
        SCOPED_TRACE(text);
        m_vm.setImapPort(QString::fromUtf8(text));
        EXPECT_EQ(m_vm.effectivePort(), port);
    }
}

TEST_F(IMAPConnectionViewModelTest, securityNoneOffThisMachineWarnsOfClearText)
{
    const struct
    {
        const char* host;
        IMAPSecurity security;
        bool warns;
    } cases[] = {
        {"mail.example.org", IMAPSecurity::none, true},
        {"192.0.2.7", IMAPSecurity::none, true},
        {"mail.example.org", IMAPSecurity::tls, false},
        {"mail.example.org", IMAPSecurity::ssl, false},
        {"127.0.0.1", IMAPSecurity::none, false},
        {"::1", IMAPSecurity::none, false},
        {"localhost", IMAPSecurity::none, false},
    };
    QSignalSpy changed(&m_vm, &IMAPConnectionViewModel::securityWarningChanged);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        m_vm.setImapHost(QString::fromUtf8(c.host));
        m_vm.setImapSecurity(c.security);
        EXPECT_EQ(!m_vm.securityWarning().isEmpty(), c.warns);
    }
    EXPECT_GT(changed.count(), 0);
}

TEST_F(IMAPConnectionViewModelTest, successfulRunStoresTheAccount)
{
    m_vm.setEmail(QStringLiteral("ann@fastmail.com"));
    m_vm.nextStep();
    EXPECT_EQ(m_vm.currentStep(), Step::credentials);
    m_vm.setPassword(QStringLiteral("pw"));
    m_vm.nextStep();
    EXPECT_EQ(m_vm.currentStep(), Step::testing);
    EXPECT_EQ(m_vm.testingStatus(), Status::connecting);
    runToEnd();
    EXPECT_EQ(m_vm.currentStep(), Step::result);
    EXPECT_EQ(m_vm.testingStatus(), Status::success);
    EXPECT_EQ(m_vm.testingMessage(), QStringLiteral("Connected successfully!"));
    ASSERT_TRUE(m_vm.connectedAccount());
    EXPECT_EQ(m_manager.accounts().size(), 1);
    ASSERT_EQ(m_client.testCalls.size(), 2); // the wizard's test and the manager's
    EXPECT_EQ(m_client.testCalls[0].host, imapProvider::imapHost(IMAPProvider::fastmail));
    EXPECT_EQ(m_client.testCalls[0].port, 993);
    EXPECT_EQ(m_events, (QList<std::pair<QString, QMap<QString, QString>>>{
                            {"imapConnected", {{"provider", "fastmail"}}}}));
}

TEST_F(IMAPConnectionViewModelTest, failuresEndOnTheResultStep)
{
    struct Case
    {
        const char* name;
        QList<IMAPConnectionResult> results;
        bool keychainFails;
        QString message;
        QString kind;
    };
    const QList<Case> cases = {
        {"firstTestRefused",
         {failedTest(IMAPConnectionError::authenticationFailed("no"))},
         false,
         "Incorrect password or app password",
         "connection_failed"},
        {"secondTestTimesOut",
         {IMAPConnectionResult{true}, failedTest(IMAPConnectionError::timeout())},
         false,
         "Connection timed out",
         "timeout"},
        {"keychainFails",
         {IMAPConnectionResult{true}},
         true,
         "Failed to save password to Keychain (status: -1)",
         "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        m_vm.reset();
        m_client.testResults = c.results;
        m_backing.setFailing(c.keychainFails);
        m_vm.setEmail(QStringLiteral("ann@gmail.com"));
        m_vm.nextStep();
        m_vm.setPassword(QStringLiteral("pw"));
        m_vm.nextStep();
        runToEnd();
        EXPECT_EQ(m_vm.currentStep(), Step::result);
        EXPECT_EQ(m_vm.testingStatus(), Status::failed);
        EXPECT_EQ(m_vm.errorMessage(), c.message);
        EXPECT_EQ(m_vm.testingMessage(), c.message);
        EXPECT_EQ(m_events, (QList<std::pair<QString, QMap<QString, QString>>>{
                                {"imapFailed", {{"error", c.kind}}}}));
        EXPECT_TRUE(m_manager.accounts().isEmpty());
    }
    m_vm.tryAgain();
    EXPECT_EQ(m_vm.currentStep(), Step::credentials);
    EXPECT_EQ(m_vm.testingStatus(), Status::idle);
    EXPECT_FALSE(m_vm.errorMessage());
}

// The running test's own token is cancelled, so its connection ends with the attempt.
TEST_F(IMAPConnectionViewModelTest, everyWayOfAbandoningARunCancelsItsTest)
{
    const QList<std::pair<const char*, std::function<void(IMAPConnectionViewModel*&)>>> cases = {
        {"cancel", [](IMAPConnectionViewModel*& vm) { vm->cancel(); }},
        {"reset", [](IMAPConnectionViewModel*& vm) { vm->reset(); }},
        {"newAttempt", [](IMAPConnectionViewModel*& vm) { vm->testAndSave(); }},
        {"destroyed", [](IMAPConnectionViewModel*& vm) { delete std::exchange(vm, nullptr); }},
    };
    m_client.testDelay = std::chrono::seconds(30);
    for (const auto& [name, abandon] : cases) {
        SCOPED_TRACE(name);
        m_client.testCalls.clear();
        auto* vm = new IMAPConnectionViewModel(
            m_manager, m_client, [](const QString&, const QMap<QString, QString>&) {});
        vm->setConnectPause(std::chrono::milliseconds(1));
        vm->setEmail(QStringLiteral("ann@fastmail.com"));
        vm->setPassword(QStringLiteral("pw"));
        vm->testAndSave();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_client.testCalls.isEmpty(); }));
        EXPECT_FALSE(m_client.testCalls[0].token.isCancelled());
        abandon(vm);
        EXPECT_TRUE(m_client.testCalls[0].token.isCancelled());
        if (vm) {
            vm->cancel(); // ends a new attempt too
            EXPECT_TRUE(QTest::qWaitFor([&] { return !vm->isRunning(); }, 5000));
            delete vm;
        }
        EXPECT_TRUE(m_manager.accounts().isEmpty());
    }
}

// A new attempt outdates the running one; the old one ending must not end the new one.
TEST_F(IMAPConnectionViewModelTest, overlappingAttemptsKeepTheirOwnRunningState)
{
    m_client.testDelay = std::chrono::milliseconds(300);
    m_vm.setEmail(QStringLiteral("ann@gmail.com"));
    m_vm.setPassword(QStringLiteral("pw"));
    QSignalSpy finished(&m_vm, &IMAPConnectionViewModel::runFinished);
    m_vm.testAndSave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_client.testCalls.size() == 1; }));
    m_vm.testAndSave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }));
    EXPECT_TRUE(m_vm.isRunning());
    runToEnd();
    EXPECT_EQ(finished.size(), 2);
    EXPECT_EQ(m_vm.testingStatus(), Status::success);
    ASSERT_EQ(m_events.size(), 1);
    EXPECT_EQ(m_events[0].first, QStringLiteral("imapConnected"));
}

TEST_F(IMAPConnectionViewModelTest, cancellingStopsTheAttempt)
{
    m_client.testDelay = std::chrono::milliseconds(100);
    for (bool duringSave : {false, true}) {
        SCOPED_TRACE(duringSave);
        m_vm.setEmail(QStringLiteral("ann@gmail.com"));
        m_vm.nextStep();
        m_vm.setPassword(QStringLiteral("pw"));
        m_vm.nextStep();
        if (duringSave) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_vm.testingStatus() == Status::saving; }));
        }
        m_vm.cancel();
        runToEnd();
        EXPECT_TRUE(m_manager.accounts().isEmpty());
        EXPECT_TRUE(m_events.isEmpty());
        EXPECT_NE(m_vm.testingStatus(), Status::success);
        m_vm.reset();
    }
}

// A mailbox whose password was refused gets a new one through the wizard: the stored server
// settings are tested with it, and only a passing test stores it and lifts the mark, on the
// same account rather than a second one.
TEST_F(IMAPConnectionViewModelTest, reconnectGivesTheStoredAccountItsNewPassword)
{
    m_vm.setEmail(QStringLiteral("ann@example.org"));
    m_vm.setImapHost(QStringLiteral("mail.example.org"));
    m_vm.setImapPort(QStringLiteral("143"));
    m_vm.setImapSecurity(IMAPSecurity::tls);
    m_vm.setUsername(QStringLiteral("ann"));
    m_vm.setPassword(QStringLiteral("old"));
    m_vm.testAndSave();
    runToEnd();
    ASSERT_EQ(m_manager.accounts().size(), 1);
    const QUuid id = m_manager.accounts().first().id;
    m_manager.markNeedsReauth(id, QStringLiteral("refused"));

    IMAPConnectionViewModel wizard{m_manager, m_client,
                                   [](const QString&, const QMap<QString, QString>&) {}};
    wizard.setConnectPause(std::chrono::milliseconds(1));
    wizard.startReconnect(m_manager.accounts().first());
    EXPECT_EQ(wizard.currentStep(), Step::credentials);
    EXPECT_EQ(wizard.email(), QStringLiteral("ann@example.org"));
    m_client.testCalls.clear();
    m_client.testResults = {IMAPConnectionResult{true},
                            failedTest(IMAPConnectionError::authenticationFailed("no"))};
    wizard.setPassword(QStringLiteral("wrong"));
    wizard.testAndSave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isRunning(); }, 5000));
    EXPECT_EQ(wizard.testingStatus(), Status::failed);
    EXPECT_EQ(m_manager.accounts().first().status, IMAPAccountStatus::needsReauth);
    EXPECT_EQ(test::await(m_keychain.loadPassword(id)), QStringLiteral("old"));

    m_client.testResults = {IMAPConnectionResult{true}};
    wizard.tryAgain();
    wizard.setPassword(QStringLiteral("new"));
    wizard.testAndSave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isRunning(); }, 5000));
    EXPECT_EQ(wizard.testingStatus(), Status::success);
    ASSERT_EQ(m_manager.accounts().size(), 1);
    EXPECT_EQ(m_manager.accounts().first().status, IMAPAccountStatus::ok);
    EXPECT_EQ(test::await(m_keychain.loadPassword(id)), QStringLiteral("new"));
    const FakeIMAPClient::TestCall& last = m_client.testCalls.last();
    EXPECT_EQ(std::tuple(last.host, last.port, last.username, last.password),
              std::tuple(QStringLiteral("mail.example.org"), 143, QStringLiteral("ann"),
                         QStringLiteral("new")));
}
