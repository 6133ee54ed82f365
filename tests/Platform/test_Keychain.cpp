#include "InMemoryKeychain.h"
#include "PrivateKeyring.h"
#include "SecretServiceKeychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <csignal>
#include <future>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace ovra;
using ovra::test::PrivateKeyring;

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

namespace {

// Makes `keyring` the only secret service this fresh process reaches.
bool useOnly(PrivateKeyring& keyring)
{
    if (!keyring.start()) {
        fprintf(stderr, "no private keyring\n");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.address.toUtf8());
    return true;
}

// Runs `body` in a fresh process (libsecret keeps its first connection for the process) whose
// only secret service is a keyring of its own; passes when `body` returns 0.
void expectOnAKeyringOfItsOwn(int (*body)(PrivateKeyring&))
{
    if (!haveTestKeyring())
        GTEST_SKIP() << "needs OVRA_TEST_KEYRING=1 (run under tests/support/with-keyring)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [body] {
        PrivateKeyring keyring;
        return useOnly(keyring) ? body(keyring) : 1;
    };
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "");
}

// The daemon is stopped (as one stuck behind a prompt would be) while a lookup runs: the window's
// event loop must keep turning, and the value still arrive once it answers. Stopping the shared
// daemon held every test beside this one, and their changes to it reached this process while it
// waited.
int expectEventLoopTurnsWhileTheServiceWaits(PrivateKeyring& keyring)
{
    SecretServiceKeychain keychain;
    keychain.save("com.ovra.test", "a", "value");
    const pid_t pid = pid_t(keyring.daemonPid());

    // The daemon runs again after ten ticks, or within 3 s whatever happens.
    constexpr int kTicks = 10;
    std::promise<void> finished;
    if (::kill(pid, SIGSTOP) != 0)
        return 2;
    std::thread watchdog([pid, done = finished.get_future()] {
        done.wait_for(std::chrono::seconds(3));
        ::kill(pid, SIGCONT);
    });
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == kTicks)
            ::kill(pid, SIGCONT);
    });
    timer.start();
    const std::optional<QByteArray> loaded = keychain.load("com.ovra.test", "a");
    timer.stop();
    finished.set_value();
    watchdog.join();

    if (loaded != QByteArray("value")) {
        fprintf(stderr, "the value did not arrive\n");
        return 3;
    }
    if (ticks < kTicks) {
        fprintf(stderr, "the event loop stood still while the lookup waited (%d ticks)\n", ticks);
        return 4;
    }
    return 0;
}

// A locked keyring whose unlock is dismissed answers lookups and removals as if nothing were
// stored; the keychain must report that as a failure, or a launch takes the user for signed out and
// a sign-out's wipe for done while every item stays.
int expectLockedItemsRefused(PrivateKeyring& keyring)
{
    SecretServiceKeychain keychain;
    keychain.save("com.ovra.test", "kept", "value");
    if (!keyring.lockDefaultCollection()) {
        fprintf(stderr, "could not lock the keyring\n");
        return 2;
    }
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"load", [&] { keychain.load("com.ovra.test", "kept"); }},
        {"remove", [&] { keychain.remove("com.ovra.test", "kept"); }},
        {"removeAll", [&] { keychain.removeAll("com.ovra.test"); }},
    };
    int failures = 0;
    for (const auto& [name, call] : refused) {
        try {
            call();
            fprintf(stderr, "%s of a locked item did not fail\n", name);
            ++failures;
        } catch (const KeychainError& error) {
            if (!QByteArray(error.what()).contains("locked")) {
                fprintf(stderr, "%s: the reason is not told: %s\n", name, error.what());
                ++failures;
            }
        }
    }
    // What was never stored is still absent, locked keyring or not.
    if (keychain.load("com.ovra.test", "absent") != std::nullopt) {
        fprintf(stderr, "an absent item was found\n");
        ++failures;
    }
    keychain.removeAll("com.ovra.test.nothing");
    if (keyring.lockedItems("com.ovra.test") != 1) {
        fprintf(stderr, "the locked item did not stay\n");
        ++failures;
    }
    return failures == 0 ? 0 : 3;
}

// The daemon is replaced (a new login, a crash, --replace) while the keychain is in use: the next
// call on the same keychain reaches the new daemon instead of failing with the old one's bus name
// until the app restarts.
int expectCallsReachAReplacedDaemon(PrivateKeyring& keyring)
{
    SecretServiceKeychain keychain;
    keychain.save("com.ovra.test", "kept", "value");
    if (keychain.load("com.ovra.test", "kept") != QByteArray("value"))
        return 2;
    // Locked first, as a launch finds it with its unlock dismissed.
    if (!keyring.lockDefaultCollection())
        return 2;
    try {
        keychain.load("com.ovra.test", "kept");
        fprintf(stderr, "a locked item was read\n");
        return 2;
    } catch (const KeychainError&) {
    }
    if (!keyring.unlockByRestart()) {
        fprintf(stderr, "the daemon was not replaced\n");
        return 3;
    }
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"load",
         [&] {
             if (keychain.load("com.ovra.test", "kept") != QByteArray("value"))
                 throw KeychainError(QStringLiteral("the value did not arrive"));
         }},
        {"save", [&] { keychain.save("com.ovra.test", "kept", "again"); }},
        {"remove", [&] { keychain.remove("com.ovra.test", "kept"); }},
    };
    int failures = 0;
    for (const auto& [name, call] : calls) {
        try {
            call();
        } catch (const KeychainError& error) {
            fprintf(stderr, "%s after the daemon was replaced: %s\n", name, error.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 4;
}

// True once libsecret's connection names `keyring`'s daemon of now as its peer, as it does after
// it took in the bus's word that the name changed hands.
bool connectionFollowsTheDaemon(PrivateKeyring& keyring)
{
    const QString owner =
        keyring.bus.interface()->serviceOwner(QStringLiteral("org.freedesktop.secrets"));
    return QTest::qWaitFor(
        [&] {
            GError* error = nullptr;
            SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
            if (!service) {
                g_clear_error(&error);
                return false;
            }
            gchar* peer = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service));
            const bool follows = peer && owner == QString::fromUtf8(peer);
            g_free(peer);
            g_object_unref(service);
            return follows;
        },
        5000);
}

// The daemon is replaced and libsecret's connection follows the name to the new one, which knows
// nothing of the session the old one opened: storing a secret is answered NoSession. That is the
// daemon gone too, and the item is stored over a new session.
int expectASecretReachesAReplacedDaemonOverANewSession(PrivateKeyring& keyring)
{
    SecretServiceKeychain keychain;
    keychain.save("com.ovra.test", "kept", "value");
    if (!keyring.unlockByRestart() || !connectionFollowsTheDaemon(keyring)) {
        fprintf(stderr, "the connection did not reach the new daemon\n");
        return 2;
    }
    try {
        keychain.save("com.ovra.test", "kept", "again");
        if (keychain.load("com.ovra.test", "kept") != QByteArray("again"))
            throw KeychainError(QStringLiteral("the value did not arrive"));
    } catch (const KeychainError& error) {
        fprintf(stderr, "after the daemon was replaced: %s\n", error.what());
        return 3;
    }
    return 0;
}

} // namespace

TEST(SecretServiceKeychain, EventLoopTurnsWhileTheServiceDoesNotAnswer)
{
    expectOnAKeyringOfItsOwn(expectEventLoopTurnsWhileTheServiceWaits);
}

TEST(SecretServiceKeychain, ALockedKeyringsItemsAreRefusalsNotAbsences)
{
    expectOnAKeyringOfItsOwn(expectLockedItemsRefused);
}

TEST(SecretServiceKeychain, CallsReachTheDaemonThatReplacedTheirs)
{
    expectOnAKeyringOfItsOwn(expectCallsReachAReplacedDaemon);
}

TEST(SecretServiceKeychain, ASecretStoredOnTheSessionOfAReplacedDaemonGoesOverANewOne)
{
    expectOnAKeyringOfItsOwn(expectASecretReachesAReplacedDaemonOverANewSession);
}
