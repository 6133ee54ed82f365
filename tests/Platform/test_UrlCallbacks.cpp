#include "AppPaths.h"
#include "CallbackRouter.h"
#include "LogCapture.h"
#include "SingleInstance.h"
#include "UrlOpener.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using ovra::CallbackRouter;
using ovra::SingleInstance;
using ovra::UrlOpener;
using ovra::test::LogCapture;

namespace {

constexpr int kCallbackWaitMs = 3000;

/// A router with slack and linear registered that records what each handler received.
class CallbackRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const QString& host : {QStringLiteral("slack"), QStringLiteral("linear")})
            router.registerHandler(host, [this, host](const QUrl& url) {
                received.append(host + QLatin1Char(' ') + url.toString(QUrl::FullyEncoded));
            });
    }

    CallbackRouter router;
    QStringList received;
};

} // namespace

TEST_F(CallbackRouterTest, RoutesByExactSchemeAndHostAndLogsNoQuery)
{
    struct Case
    {
        const char* name;
        QString url;
        QString handled;  // empty: no handler runs
        QString hostLine; // empty: no "Unknown callback host" line
    };
    const QList<Case> cases = {
        {"query reaches the handler unchanged",
         "ovra://slack?access_token=xoxp-SECRET&team=T1",
         "slack ovra://slack?access_token=xoxp-SECRET&team=T1",
         {}},
        {"scheme compared with its case", "OVRA://slack?code=SECRET", {}, {}},
        {"host compared with its case", "ovra://Slack?code=SECRET", {}, "Slack"},
        {"no host", "ovra:slack", {}, "nil"},
        {"provider not registered", "ovra://notion?code=SECRET", {}, "notion"},
        {"other scheme", "https://example.com/?code=SECRET", {}, {}},
    };
    router.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        LogCapture log;
        QSignalSpy activations(&router, &CallbackRouter::activationRequested);
        router.open(c.url);
        EXPECT_TRUE(received.isEmpty()) << "handlers run on a later turn of the event loop";
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();

        EXPECT_EQ(activations.size(), 1);
        EXPECT_EQ(received, c.handled.isEmpty() ? QStringList() : QStringList{c.handled});
        EXPECT_TRUE(log.contains(QStringLiteral("[AppDelegate] Received URL: ")));
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(QStringLiteral("SECRET"))) << line.toStdString();
        const QStringList unknown = log.lines().filter(QStringLiteral("Unknown callback host"));
        if (c.hostLine.isEmpty())
            EXPECT_TRUE(unknown.isEmpty());
        else
            EXPECT_EQ(unknown, QStringList{"[AppDelegate] Unknown callback host: " + c.hostLine});
    }
}

TEST_F(CallbackRouterTest, TextThatIsNoUrlIsIgnoredSilently)
{
    router.start();
    LogCapture log;
    QSignalSpy activations(&router, &CallbackRouter::activationRequested);
    for (const QString& text : {QString(), QStringLiteral("ovra://sl ack?code=1")})
        router.open(text);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(activations.size(), 0);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(CallbackRouterTest, UrlsBeforeStartAreHeldAndRoutedInOrder)
{
    router.open(QStringLiteral("ovra://linear?status=success&organization_id=o1"));
    router.open(QStringLiteral("ovra://slack?session=s1"));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(received.isEmpty());

    router.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, kCallbackWaitMs));
    EXPECT_EQ(received, (QStringList{"linear ovra://linear?status=success&organization_id=o1",
                                     "slack ovra://slack?session=s1"}));
}

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    QString socketPath() const { return dir.filePath(QStringLiteral("ovra.sock")); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SingleInstanceTest, LaterLaunchHandsItsUrlsToTheRunningOneAndExits)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    QSignalSpy urls(&running, &SingleInstance::urlReceived);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    SingleInstance later(socketPath());
    const QString url = QStringLiteral("ovra://slack?code=abc&state=xyz");
    EXPECT_EQ(later.start({url, QStringLiteral("ovra://notion?status=success")}),
              SingleInstance::Role::Secondary);
    ASSERT_TRUE(QTest::qWaitFor([&] { return urls.size() == 2; }, kCallbackWaitMs));
    EXPECT_EQ(urls.at(0).at(0).toString(), url);
    EXPECT_EQ(urls.at(1).at(0).toString(), QStringLiteral("ovra://notion?status=success"));
    EXPECT_EQ(activations.size(), 1);

    // A plain second launch only brings the running one to the front.
    EXPECT_EQ(SingleInstance(socketPath()).start({}), SingleInstance::Role::Secondary);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 2; }, kCallbackWaitMs));
    EXPECT_EQ(urls.size(), 2);
}

// Writes `message` to the socket as user `uid` from a child process; true when it got through.
bool sendAs(uid_t uid, const QString& socketPath, const char* message)
{
    const QByteArray path = socketPath.toLocal8Bit();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        if (::setuid(uid) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(3);
        if (::write(fd, message, std::strlen(message)) < 0)
            ::_exit(4);
        ::close(fd);
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(SingleInstanceTest, AHandOverFromAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "running a peer as another user needs root";
    const LogCapture log;
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    QSignalSpy urls(&running, &SingleInstance::urlReceived);
    // Opened up as a careless folder would be: only the peer check stands in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0777), 0);

    ASSERT_TRUE(sendAs(65534, socketPath(), "ovra://microsoft?status=success\n"));
    ASSERT_TRUE(sendAs(::getuid(), socketPath(), "ovra://notion?status=success\n"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return urls.size() == 1; }, kCallbackWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.contains("Refused a hand-over from another user"); }, kCallbackWaitMs));
    EXPECT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.at(0).at(0).toString(), QStringLiteral("ovra://notion?status=success"));
}

TEST(SingleInstancePath, APrivateRuntimeFolderOrTheAppsOwnNeverASharedOne)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir shared, own;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(own.path()).constData(), 0700), 0);
    const QString fallback = ovra::AppPaths::dataDir();
    const std::pair<QString, QString> cases[] = {
        {QString(), fallback},
        {QStringLiteral("/nonexistent"), fallback},
        {shared.path(), fallback},
        {own.path(), own.path()},
    };
    for (const auto& [runtime, folder] : cases) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        EXPECT_EQ(SingleInstance::defaultSocketPath(), folder + QStringLiteral("/ovra.sock"))
            << runtime.toStdString();
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST_F(SingleInstanceTest, SocketLeftByAnEndedProcessIsTakenOver)
{
    QFile stale(socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first(socketPath());
    EXPECT_EQ(first.start({}), SingleInstance::Role::Primary);
    EXPECT_EQ(SingleInstance(socketPath()).start({}), SingleInstance::Role::Secondary);
}

TEST_F(SingleInstanceTest, OversizedMessageIsDropped)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    QSignalSpy urls(&running, &SingleInstance::urlReceived);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    QLocalSocket peer;
    peer.connectToServer(socketPath());
    ASSERT_TRUE(peer.waitForConnected(kCallbackWaitMs));
    peer.write(QByteArray(SingleInstance::kMaxMessageSize + 10, 'a') + '\n');
    peer.flush();
    // The running one reads and judges the message before it closes the connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; },
                                kCallbackWaitMs));
    EXPECT_EQ(urls.size(), 0);
    EXPECT_EQ(activations.size(), 0);
}

TEST(UrlOpener, ItemLinksReachTheDesktopOnlyAsWebOrMailAddresses)
{
    struct Case
    {
        const char* url;
        bool asLink;
        bool asMail;
    };
    const QList<Case> cases = {
        {"https://mail.example.com/thread/1?x=1", true, false},
        {"http://example.com", true, false},
        {"HTTPS://example.com/a", true, false},
        {"mailto:someone@example.com?subject=Hi", false, true},
        {"file:///home/user/.ssh/id_rsa", false, false},
        {"javascript:alert(1)", false, false},
        {"ovra://slack?code=1", false, false},
        {"smb://server/share", false, false},
        {"https:///no-host", false, false},
        {"/relative/path", false, false},
        {"", false, false},
    };
    QList<QUrl> opened;
    UrlOpener opener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        opened.clear();
        EXPECT_EQ(opener.openLink(url), c.asLink);
        EXPECT_EQ(opener.openMail(url), c.asMail);
        EXPECT_EQ(opened.size(), int(c.asLink) + int(c.asMail));
    }
}
