#include "Clock.h"
#include "EngineSignals.h"
#include "LogCapture.h"
#include "SenderGraph.h"
#include "TestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace std::chrono_literals;
using ovra::test::LogCapture;
using ovra::test::signalOf;
using ovra::test::utc;

namespace {

class SenderGraphTest : public ovra::test::TempEnv
{
protected:
    QString file() const { return path("sender_graph.json"); }
    std::unique_ptr<SenderGraph> makeGraph()
    {
        return std::make_unique<SenderGraph>(file(), clock, 50ms);
    }
    void writeFile(const QByteArray& bytes)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int savedLines(const LogCapture& log) const
    {
        return int(log.lines().filter("[SenderGraph] Saved").size());
    }

    ManualClock clock{utc("2025-03-14T09:26:53.250Z"), QTimeZone::utc()};
};

SenderProfile profileOf(int total, int ignored = 0, int replied = 0)
{
    return SenderProfile{.identifier = "x@example.com",
                         .repliedCount = replied,
                         .ignoredCount = ignored,
                         .totalCount = total};
}

} // namespace

TEST(SenderKey, NamesTheSenderOfASignal)
{
    const auto make = [](QStringList participants, std::optional<QString> domain) {
        Signal s = signalOf(SignalSource::gmail);
        s.participants = std::move(participants);
        s.senderDomain = std::move(domain);
        return s;
    };
    EXPECT_EQ(SenderGraph::senderKey(make({"Ann@Example.COM", "b@x"}, "other.org")),
              "ann@example.com");
    EXPECT_EQ(SenderGraph::senderKey(make({"Ann Lee"}, "Example.COM")), "@example.com");
    EXPECT_EQ(SenderGraph::senderKey(make({"Ann Lee"}, std::nullopt)), "ann lee");
    EXPECT_EQ(SenderGraph::senderKey(make({}, "Example.com")), "@example.com");
    EXPECT_EQ(SenderGraph::senderKey(make({}, std::nullopt)), "unknown");
}

TEST(SenderProfile, MultiplierMovesTowardsTheBaseOverFiveItems)
{
    SenderProfile engaged = profileOf(5, 0, 5);
    engaged.isContact = true;
    engaged.hasMet = true;
    engaged.avgReplyTimeSeconds = 120;
    SenderProfile at300 = profileOf(5, 0, 2);
    at300.avgReplyTimeSeconds = 300;
    SenderProfile at299 = at300;
    at299.avgReplyTimeSeconds = 299;

    struct Case
    {
        const char* name;
        SenderProfile profile;
        double expected;
    };
    const Case cases[] = {
        {"no history", profileOf(0), 1.0},
        {"one surfaced", profileOf(1), 1.03},
        {"three surfaced", profileOf(3), 1.09},
        {"five surfaced", profileOf(5), 1.15},
        {"ten surfaced", profileOf(10), 1.15},
        {"1 of 1 ignored", profileOf(1, 1), 0.86},
        {"2 of 2 ignored", profileOf(2, 2), 0.72},
        {"4 of 4 ignored", profileOf(4, 4), 0.44},
        {"10 of 10 ignored", profileOf(10, 10), 0.3},
        {"replies, contact, met, quick", engaged, 2.4},
        {"300 s is not quick", at300, 2.0},
        {"299 s is quick", at299, 2.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.profile.scoreMultiplier(), c.expected, 1e-9) << c.name;
}

TEST(SenderProfile, ContextSentence)
{
    const auto replied = [](std::optional<double> avg) {
        SenderProfile p = profileOf(3, 0, 2);
        p.avgReplyTimeSeconds = avg;
        return p;
    };
    SenderProfile ignoredContact = profileOf(4, 4);
    ignoredContact.isContact = true;
    SenderProfile metOnly = profileOf(1);
    metOnly.hasMet = true;
    SenderProfile unseenContact = profileOf(0);
    unseenContact.isContact = true;

    struct Case
    {
        const char* name;
        SenderProfile profile;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"replied, no average", replied(std::nullopt), "You often respond to this sender"},
        {"30 s", replied(30), "You typically reply within 0 min"},
        {"90 s", replied(90), "You typically reply within 1 min"},
        {"3599 s", replied(3599), "You typically reply within 59 min"},
        {"3600 s", replied(3600), "You typically reply within 1h"},
        {"5400 s", replied(5400), "You typically reply within 1h"},
        {"average beyond any clock", replied(1e300), "You often respond to this sender"},
        {"three ignored", profileOf(3, 3), std::nullopt},
        {"four ignored", profileOf(4, 4), "You rarely engage with this sender"},
        {"ignored contact", ignoredContact, "You rarely engage with this sender, in your contacts"},
        {"met", metOnly, "you've met"},
        {"no history says nothing", unseenContact, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.profile.contextText(), c.expected) << c.name;
}

TEST_F(SenderGraphTest, RecordsUnderTheNormalisedKey)
{
    auto graph = makeGraph();
    const SenderProfile unseen = graph->profile("  New@Example.com ");
    EXPECT_EQ(unseen, SenderProfile{.identifier = "new@example.com"});
    EXPECT_EQ(graph->profileCount(), 0);

    graph->recordSurfaced("  Ann@Example.COM\t");
    graph->recordSurfaced("ann@example.com");
    graph->recordSurfaced("\nann@example.com"); // line breaks are not stripped
    EXPECT_EQ(graph->profileCount(), 2);
    const SenderProfile ann = graph->profile("ANN@example.com");
    EXPECT_EQ(ann.identifier, "ann@example.com");
    EXPECT_EQ(ann.totalCount, 2);
    EXPECT_EQ(ann.lastInteraction, clock.now());

    for (int i = 0; i < 5; ++i)
        graph->recordIgnored("bob@example.com");
    const SenderProfile bob = graph->profile("bob@example.com");
    EXPECT_EQ(bob.ignoredCount, 5);
    EXPECT_EQ(bob.totalCount, 5);
    EXPECT_NEAR(bob.scoreMultiplier(), 0.3, 1e-9);
    EXPECT_EQ(bob.contextText(), "You rarely engage with this sender");
}

TEST_F(SenderGraphTest, TenChangesAreOneWriteThatReadsBack)
{
    LogCapture log;
    {
        auto graph = makeGraph();
        for (int i = 0; i < 10; ++i)
            graph->recordSurfaced(i % 2 ? "ann@example.com" : "bob@example.com");
        EXPECT_TRUE(graph->isSavePending());
        EXPECT_FALSE(QFile::exists(file()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !graph->isSavePending(); }, 5000));
    }
    EXPECT_EQ(savedLines(log), 1);
    EXPECT_TRUE(log.contains("[SenderGraph] Saved 2 profiles"));
    EXPECT_FALSE(log.lines().join('\n').contains("ann@example.com"));

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonObject ann = root.value("ann@example.com").toObject();
    EXPECT_EQ(ann.value("totalCount").toInt(), 5);
    // Seconds since 2001-01-01.
    EXPECT_DOUBLE_EQ(ann.value("lastInteraction").toDouble(),
                     clock.now().toMSecsSinceEpoch() / 1000.0 - 978307200.0);
    EXPECT_FALSE(ann.contains("avgReplyTimeSeconds"));

    auto reloaded = makeGraph();
    EXPECT_TRUE(log.contains("[SenderGraph] Loaded 2 sender profiles"));
    EXPECT_EQ(reloaded->profile("ann@example.com").totalCount, 5);
    EXPECT_EQ(reloaded->profile("ann@example.com").lastInteraction, clock.now());
}

TEST_F(SenderGraphTest, FileReadsAsWrittenOrNotAtAll)
{
    writeFile("{}");
    {
        LogCapture log;
        makeGraph();
        EXPECT_TRUE(log.contains("[SenderGraph] Loaded 0 sender profiles"));
    }

    writeFile(R"({"ann@example.com": {"identifier": "ann@example.com", "repliedCount": 2,
        "ignoredCount": 0, "totalCount": 3, "isContact": false, "hasMet": false,
        "avgReplyTimeSeconds": null}})");
    EXPECT_EQ(makeGraph()->profile("ann@example.com").contextText(),
              "You often respond to this sender");

    writeFile(R"({"ann@example.com": {"identifier": "ann@example.com", "repliedCount": 2,
        "ignoredCount": 0, "isContact": false, "hasMet": false}})");
    LogCapture log;
    auto graph = makeGraph();
    EXPECT_TRUE(log.contains("[SenderGraph] Failed to load: "));
    EXPECT_FALSE(log.lines().join('\n').contains("ann@example.com"));
    EXPECT_EQ(graph->profileCount(), 0);
}

TEST_F(SenderGraphTest, ClearingForgetsProfilesAndAPendingSaveWritesAnEmptyObject)
{
    LogCapture log;
    auto graph = makeGraph();
    graph->recordSurfaced("ann@example.com");
    graph->clearAllData();
    EXPECT_EQ(graph->profileCount(), 0);
    EXPECT_FALSE(log.contains("Deleted sender graph file"));
    EXPECT_TRUE(log.contains("[SenderGraph] Cleared all sender data"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !graph->isSavePending(); }, 5000));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object(), QJsonObject());
    f.close();

    graph->clearAllData();
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(log.contains("[SenderGraph] Deleted sender graph file on sign out"));
}
