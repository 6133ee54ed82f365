#include "InMemoryKeychain.h"
#include "SecretServiceKeychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace ovra;

namespace {

bool haveTestKeyring()
{
    return qgetenv("OVRA_TEST_KEYRING") == "1";
}

// Items of `service` in the Secret Service, asked over D-Bus directly so that duplicates a
// lookup would hide show up too.
int secretServiceItemCount(const QString& service)
{
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    QDBusInterface secrets("org.freedesktop.secrets", "/org/freedesktop/secrets",
                           "org.freedesktop.Secret.Service");
    const QDBusMessage reply =
        secrets.call("SearchItems", QVariant::fromValue(Attributes{{"service", service}}));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        ADD_FAILURE() << reply.errorMessage().toStdString();
        return -1;
    }
    int count = 0;
    for (const QVariant& paths : reply.arguments())
        count += int(qdbus_cast<QList<QDBusObjectPath>>(paths).size());
    return count;
}

struct Backing
{
    const char* name;
    std::function<std::unique_ptr<Keychain>()> make;
    bool needsKeyring;
    // Counts the stored items of a service; null where the backing cannot hold duplicates.
    std::function<int(const QString&)> itemCount;
};

void PrintTo(const Backing& backing, std::ostream* out)
{
    *out << backing.name;
}

class KeychainBehaviour : public ::testing::TestWithParam<Backing>
{
protected:
    void SetUp() override
    {
        if (GetParam().needsKeyring && !haveTestKeyring())
            GTEST_SKIP() << "needs OVRA_TEST_KEYRING=1 (run under tests/support/with-keyring)";
        keychain = GetParam().make();
        // Fresh names per test: runs against a real keyring never see each other's items.
        service = QStringLiteral("com.ovra.test.") + QUuid::createUuid().toString(QUuid::Id128);
        otherService = service + QStringLiteral(".other");
    }

    void TearDown() override
    {
        if (!keychain)
            return;
        keychain->removeAll(service);
        keychain->removeAll(otherService);
    }

    std::unique_ptr<Keychain> keychain;
    QString service;
    QString otherService;
};

} // namespace

TEST_P(KeychainBehaviour, MissingItemsAreNotErrors)
{
    EXPECT_EQ(keychain->load(service, "absent"), std::nullopt);
    EXPECT_NO_THROW(keychain->remove(service, "absent"));
    EXPECT_NO_THROW(keychain->removeAll(service));
}

TEST_P(KeychainBehaviour, RoundTripsArbitraryBytes)
{
    struct Case
    {
        const char* account;
        QByteArray data;
    };
    const Case cases[] = {
        {"text", "ya29.a0-token"},
        {"inner NUL bytes", QByteArray("a\0b\0\0c", 6)},
        {"leading NUL", QByteArray("\0abc", 4)},
        {"not UTF-8", QByteArray("\xff\xfe\x80\x00\xc3", 5)},
        {"unicode JSON", QStringLiteral("{\"name\":\"Zoë 日本\"}").toUtf8()},
        {"large", QByteArray(64 * 1024, '\x5a') + QByteArray(1, '\0')},
    };
    for (const Case& c : cases)
        keychain->save(service, c.account, c.data);
    for (const Case& c : cases) {
        const std::optional<QByteArray> loaded = keychain->load(service, c.account);
        ASSERT_TRUE(loaded.has_value()) << c.account;
        EXPECT_EQ(loaded->toHex(), c.data.toHex()) << c.account;
    }
}

TEST_P(KeychainBehaviour, SaveReplacesInPlace)
{
    for (const char* value : {"first", "second", "third"})
        keychain->save(service, "imap:1:password", value);
    EXPECT_EQ(keychain->load(service, "imap:1:password"), QByteArray("third"));
    if (GetParam().itemCount) {
        EXPECT_EQ(GetParam().itemCount(service), 1);
    }
}

TEST_P(KeychainBehaviour, ItemsAreKeyedByExactServiceAndAccount)
{
    const QString unusual = QStringLiteral("google:Ü ñ/\"':tokens");
    keychain->save(service, "a", "1");
    keychain->save(service, "a:tokens", "2");
    keychain->save(service, unusual, "3");
    keychain->save(otherService, "a", "4");
    EXPECT_EQ(keychain->load(service, "a"), QByteArray("1"));
    EXPECT_EQ(keychain->load(service, "a:tokens"), QByteArray("2"));
    EXPECT_EQ(keychain->load(service, unusual), QByteArray("3"));
    EXPECT_EQ(keychain->load(otherService, "a"), QByteArray("4"));

    keychain->remove(service, "a");
    EXPECT_EQ(keychain->load(service, "a"), std::nullopt);
    EXPECT_EQ(keychain->load(service, "a:tokens"), QByteArray("2"));
    EXPECT_EQ(keychain->load(otherService, "a"), QByteArray("4"));

    keychain->removeAll(service);
    EXPECT_EQ(keychain->load(service, "a:tokens"), std::nullopt);
    EXPECT_EQ(keychain->load(service, unusual), std::nullopt);
    EXPECT_EQ(keychain->load(otherService, "a"), QByteArray("4"));
}

INSTANTIATE_TEST_SUITE_P(
    Backings, KeychainBehaviour,
    ::testing::Values(
        Backing{"InMemory", [] { return std::make_unique<InMemoryKeychain>(); }, false, nullptr},
        Backing{"SecretService", [] { return std::make_unique<SecretServiceKeychain>(); }, true,
                secretServiceItemCount}),
    [](const ::testing::TestParamInfo<Backing>& info) { return std::string(info.param.name); });

TEST(InMemoryKeychain, FailingModeThrowsAndKeepsItems)
{
    InMemoryKeychain keychain;
    keychain.save("s", "a", "kept");
    keychain.setFailing(true);
    EXPECT_THROW(keychain.save("s", "a", "new"), KeychainError);
    EXPECT_THROW(keychain.load("s", "a"), KeychainError);
    EXPECT_THROW(keychain.remove("s", "a"), KeychainError);
    EXPECT_THROW(keychain.removeAll("s"), KeychainError);
    keychain.setFailing(false);
    EXPECT_EQ(keychain.load("s", "a"), QByteArray("kept"));
}

// The secret service is stopped (as a daemon stuck behind a prompt would be) while a lookup runs:
// the window's event loop must keep turning, and the value still arrive once it answers.
TEST(SecretServiceKeychain, EventLoopTurnsWhileTheServiceDoesNotAnswer)
{
    if (!haveTestKeyring())
        GTEST_SKIP() << "needs OVRA_TEST_KEYRING=1 (run under tests/support/with-keyring)";
    SecretServiceKeychain keychain;
    const QString service =
        QStringLiteral("com.ovra.test.") + QUuid::createUuid().toString(QUuid::Id128);
    keychain.save(service, "a", "value");
    const uint pid = QDBusConnection::sessionBus()
                         .interface()
                         ->servicePid(QStringLiteral("org.freedesktop.secrets"))
                         .value();
    ASSERT_GT(pid, 0u);

    // Other tests share the daemon: it runs again after ten ticks, or within 3 s whatever happens.
    constexpr int kTicks = 10;
    std::promise<void> finished;
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    std::thread watchdog([pid, done = finished.get_future()] {
        done.wait_for(std::chrono::seconds(3));
        ::kill(pid_t(pid), SIGCONT);
    });
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == kTicks)
            ::kill(pid_t(pid), SIGCONT);
    });
    timer.start();
    const std::optional<QByteArray> loaded = keychain.load(service, "a");
    timer.stop();
    finished.set_value();
    watchdog.join();

    EXPECT_EQ(loaded, QByteArray("value"));
    EXPECT_GE(ticks, kTicks) << "the event loop stood still while the lookup waited";
    keychain.removeAll(service);
}

namespace {

// Runs in a fresh process (libsecret keeps its first connection for the process): every call
// against an unreachable bus must fail as KeychainError, and no message may carry the secret.
int expectUnreachableServiceErrors()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ovra-test-bus");
    SecretServiceKeychain keychain;
    const QByteArray secret = "s3cr3t-never-in-messages";
    const std::function<void()> calls[] = {
        [&] { keychain.save("com.ovra.test", "account", secret); },
        [&] { keychain.load("com.ovra.test", "account"); },
        [&] { keychain.remove("com.ovra.test", "account"); },
        [&] { keychain.removeAll("com.ovra.test"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            fprintf(stderr, "call succeeded without a bus\n");
            return 1;
        } catch (const KeychainError& error) {
            if (QByteArray(error.what()).contains(secret) ||
                !QByteArray(error.what()).contains("com.ovra.test")) {
                fprintf(stderr, "bad message: %s\n", error.what());
                return 2;
            }
        }
    }
    return 0;
}

} // namespace

TEST(SecretServiceKeychain, UnreachableServiceIsAKeychainError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(expectUnreachableServiceErrors()), ::testing::ExitedWithCode(0), "");
}
