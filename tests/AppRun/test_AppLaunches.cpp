// The shell in processes of its own: a later launch hands its ovra:// URL to the running app
// and ends at once; sign-in against a stopped back end shows the error; each exits cleanly.
#include "AppRunFixture.h"

using namespace ovra::test;

namespace {

const QString kOfflineError = QStringLiteral("Network error. Please check your connection");

class AppLaunchTest : public AppRunFixture
{};

TEST_F(AppLaunchTest, LaterLaunchHandsItsUrlToTheRunningApp)
{
    const QString nowhere = QStringLiteral("http://127.0.0.1:9");
    auto running = launch(nowhere, QStringLiteral("key"),
                          {QStringLiteral("wait modeSwitch"),
                           QStringLiteral("callback handover-test"), QStringLiteral("quit")});
    QByteArray seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            running->waitForReadyRead(100);
            seen += running->readAll();
            return seen.contains("waiting for ovra://handover-test");
        },
        30000))
        << seen.toStdString();

    auto later = launch(nowhere, QStringLiteral("key"), {},
                        {QStringLiteral("ovra://handover-test/done?code=secret-code")});
    // A later launch that opened a window of its own would run until its time limit.
    const AppOutcome handedOver = finish(*later, 10000);
    EXPECT_TRUE(handedOver.finished) << "the later launch lingered";
    EXPECT_EQ(handedOver.exitCode, 0) << lastLines(handedOver.output);

    AppOutcome first = finish(*running, 20000);
    first.output.prepend(QString::fromUtf8(seen));
    expectClean(first);
    EXPECT_TRUE(first.output.contains(QStringLiteral("routed ovra://handover-test")));
    EXPECT_TRUE(first.output.contains(QStringLiteral("Received URL: ovra://handover-test")));
    EXPECT_FALSE(first.output.contains(QStringLiteral("secret-code"))) << "the query was logged";
    EXPECT_FALSE(handedOver.output.contains(QStringLiteral("secret-code")));
}

TEST_F(AppLaunchTest, SignInWithTheBackEndStoppedShowsTheErrorAndExitsCleanly)
{
    ServerProcess server;
    ASSERT_EQ(server.start(), QString());
    server.stop();

    const AppOutcome outcome = run(server.url(), server.anonKey(),
                                   {
                                       QStringLiteral("type emailField ann@example.org"),
                                       QStringLiteral("type passwordField correct-horse-9"),
                                       QStringLiteral("click primaryButton"),
                                       QStringLiteral("wait-text %1").arg(kOfflineError),
                                       QStringLiteral("snapshot run-signin-offline"),
                                       QStringLiteral("quit"),
                                   });
    expectClean(outcome);
}

} // namespace
