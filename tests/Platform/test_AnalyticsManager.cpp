#include "AnalyticsManager.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

using ovra::AnalyticsManager;
using ovra::HttpClient;
using ovra::test::FakeAnswer;
using ovra::test::HttpFake;
using ovra::test::LogCapture;

namespace {

constexpr int kAnalyticsWaitMs = 3000;

class AnalyticsManagerTest : public ::testing::Test
{
protected:
    QJsonObject sent(int index) const
    {
        return QJsonDocument::fromJson(fake.requests().at(index).body).object();
    }

    HttpFake fake;
    QNetworkAccessManager network;
    HttpClient http{&network};
};

} // namespace

TEST_F(AnalyticsManagerTest, LaunchLogsStartThenAppLaunchedAndPostsIt)
{
    fake.on("POST", "/events", FakeAnswer::text("", 202));
    AnalyticsManager manager(http, fake.url("/events"));
    LogCapture log;
    manager.initialize();

    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines().at(0),
              "[Analytics] Analytics client initialized with app ID: " + AnalyticsManager::kAppID);
    EXPECT_EQ(log.lines().at(1), QStringLiteral("[Analytics] Tracking: appLaunched"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == 1; }, kAnalyticsWaitMs));
    EXPECT_EQ(fake.requests().at(0).header("Content-Type"), "application/json");
    EXPECT_EQ(sent(0).value("appID").toString(), AnalyticsManager::kAppID);
    EXPECT_EQ(sent(0).value("event").toString(), QStringLiteral("appLaunched"));
    // No parameters is an empty object, not a missing one.
    ASSERT_TRUE(sent(0).value("parameters").isObject());
    EXPECT_TRUE(sent(0).value("parameters").toObject().isEmpty());
}

TEST_F(AnalyticsManagerTest, EventWithParametersIsLoggedAndSentWithExactlyThose)
{
    fake.on("POST", "/events", FakeAnswer::text("", 202));
    AnalyticsManager manager(http, fake.url("/events"));
    LogCapture log;
    manager.track(QStringLiteral("accountConnected"), {{"provider", "google"}});

    EXPECT_EQ(log.lines(), QStringList{"[Analytics] Tracking: accountConnected with params: "
                                       "[\"provider\": \"google\"]"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == 1; }, kAnalyticsWaitMs));
    EXPECT_EQ(sent(0).value("event").toString(), QStringLiteral("accountConnected"));
    EXPECT_EQ(sent(0).value("parameters").toObject(), (QJsonObject{{"provider", "google"}}));
}

TEST_F(AnalyticsManagerTest, WithoutEndpointNothingIsSent)
{
    fake.setDefaultAnswer(FakeAnswer::text("", 202));
    AnalyticsManager quiet(http, std::nullopt);
    LogCapture log;
    quiet.initialize();
    quiet.track(QStringLiteral("imapFailed"), {{"error", "timeout"}});
    quiet.track(QStringLiteral("imapFlowStarted"));
    EXPECT_TRUE(log.contains(QStringLiteral("[Analytics] Tracking: imapFailed")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Analytics] Tracking: imapFlowStarted")));

    // A request would have reached the fake by the time one sent afterwards does.
    AnalyticsManager probe(http, fake.url("/probe"));
    probe.send(QStringLiteral("probe"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() == 1; }, kAnalyticsWaitMs));
    EXPECT_EQ(fake.requests().at(0).path, QStringLiteral("/probe"));
}
