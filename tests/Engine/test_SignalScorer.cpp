#include "Await.h"
#include "Clock.h"
#include "EngineSignals.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "IntentClassifier.h"
#include "LogCapture.h"
#include "SenderGraph.h"
#include "SignalScorer.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace std::chrono_literals;
using ovra::test::FakeAnswer;
using ovra::test::HttpFake;
using ovra::test::LogCapture;
using ovra::test::signalOf;

namespace {

const QTimeZone kZone("Europe/Berlin");
const QString kPath = QStringLiteral("/v1/chat/completions");

QDateTime berlin(int day, int h, int mi = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(h, mi), kZone);
}

// Friday 14 March 2025, 15:00 in Berlin.
const QDateTime kNow = berlin(14, 15);

Signal aged(SignalSource source, qint64 ageSeconds, QStringList participants = {"Ann Lee"})
{
    static int counter = 0;
    Signal s = signalOf(source, QStringLiteral("s%1").arg(++counter));
    s.timestamp = kNow.addSecs(-ageSeconds);
    s.participants = std::move(participants);
    return s;
}

template <typename F> Signal with(Signal s, F set)
{
    set(s);
    return s;
}

// `count` recent Slack DMs, each a distinct request the classifier is asked about.
QList<Signal> directRequests(int count)
{
    QList<Signal> signalList;
    for (int i = 0; i < count; ++i) {
        Signal s = aged(SignalSource::slack, 30 * 60);
        s.key.primaryId = QStringLiteral("m%1").arg(i);
        s.isDM = true;
        s.snippet = QStringLiteral("Could you review the launch plan %1 today?").arg(i);
        signalList.append(s);
    }
    return signalList;
}

FakeAnswer chatAnswer(const QString& content)
{
    const QJsonObject message{{"content", content}};
    return FakeAnswer::json(
        QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}}));
}

class SignalScorerTest : public ovra::test::TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        defaults.setBool("ai_enabled", false);
    }

    /// Built on first use, so a test can write the sender graph's file first.
    SignalScorer& scorer()
    {
        if (!m_scorer) {
            graph = std::make_unique<SenderGraph>(path("sender_graph.json"), clock, 50ms);
            IntentClassifier::Settings settings;
            settings.endpoint = fake.url(kPath);
            settings.timeout = classifierTimeout;
            settings.saveDelay = 50ms;
            classifier = std::make_unique<IntentClassifier>(
                http, defaults, clock, [] { return QStringLiteral("sk-test"); },
                path("intent_cache.json"), settings);
            m_scorer = std::make_unique<SignalScorer>(*graph, *classifier, clock);
        }
        return *m_scorer;
    }

    QList<FocusItem> score(const QList<Signal>& signalList)
    {
        return ovra::test::await(scorer().score(signalList, clock.now()));
    }

    ManualClock clock{kNow, kZone};
    std::chrono::milliseconds classifierTimeout{15000};
    HttpFake fake;
    QNetworkAccessManager manager;
    HttpClient http{&manager};
    UserDefaults defaults{QStringLiteral(":memory:")};
    std::unique_ptr<SenderGraph> graph;
    std::unique_ptr<IntentClassifier> classifier;

private:
    std::unique_ptr<SignalScorer> m_scorer;
};

constexpr qint64 kHour = 3600;

} // namespace

TEST_F(SignalScorerTest, BaseRules)
{
    using S = SignalSource;
    const auto deadline = [](QDateTime d) {
        return with(aged(S::todoist, 5 * kHour), [d](Signal& s) { s.deadlineDate = d; });
    };
    const auto meeting = [](QDateTime m) {
        return with(aged(S::calendar, 5 * kHour), [m](Signal& s) { s.meetingDate = m; });
    };
    const auto flags = [](S source, qint64 age, bool dm, bool mention, bool reply,
                          QStringList participants = {"Ann Lee"}) {
        return with(aged(source, age, participants), [&](Signal& s) {
            s.isDM = dm;
            s.isDirectMention = mention;
            s.requiresResponse = reply;
        });
    };
    const QString longSnippet(200, QLatin1Char('a'));

    struct Case
    {
        const char* name;
        Signal signal;
        int base; // 0: skipped
        QString reason;
    };
    const Case cases[] = {
        {"23:59 yesterday", deadline(berlin(13, 23, 59)), 120, "Overdue"},
        {"00:00 today", deadline(berlin(14, 0)), 100, "Due today"},
        {"start of tomorrow", deadline(berlin(15, 0)), 60, "Due tomorrow"},
        {"start of the day after", deadline(berlin(16, 0)), 0, {}},
        {"meeting in 1:59", meeting(kNow.addSecs(2 * kHour - 60)), 110, "Starts at 4:59 PM"},
        {"meeting in exactly 2 h", meeting(kNow.addSecs(2 * kHour)), 80, "Meeting at 5:00 PM"},
        {"meeting started an hour ago", meeting(kNow.addSecs(-kHour)), 80, "Meeting at 2:00 PM"},
        {"meeting tomorrow", meeting(berlin(15, 10)), 60, "Tomorrow at Sat 10:00 AM"},
        {"meeting in three days", meeting(berlin(17, 10)), 0, {}},
        {"due and meeting tomorrow",
         with(deadline(berlin(15, 9)), [](Signal& s) { s.meetingDate = berlin(15, 10); }), 120,
         "Due tomorrow"},
        {"new slack dm", flags(S::slack, kHour / 2, true, false, false), 75, "New DM from Ann"},
        {"slack dm 2 h", flags(S::slack, 2 * kHour, true, false, false), 65, "DM from Ann"},
        {"slack dm 8 h", flags(S::slack, 8 * kHour, true, false, false), 55, "Slack DM waiting"},
        {"slack dm nobody", flags(S::slack, kHour, true, false, false, {}), 55, "Slack DM"},
        {"slack mention 1 h", flags(S::slack, kHour, false, true, false), 70, "Ann mentioned you"},
        {"slack mention 3 h", flags(S::slack, 3 * kHour, false, true, false), 60,
         "Mentioned by Ann"},
        {"slack mention 9 h", flags(S::slack, 9 * kHour, false, true, false), 50,
         "Slack mention waiting"},
        {"slack mention nobody", flags(S::slack, kHour, false, true, false, {}), 50,
         "You were mentioned"},
        {"slack channel", flags(S::slack, kHour, false, false, true), 42, "Channel broadcast"},
        {"reply owed 24 h", flags(S::outlook, 24 * kHour, false, false, true), 45,
         "Needs your response"},
        {"reply owed 48 h", flags(S::outlook, 48 * kHour, false, false, true), 55,
         "Reply needed for Ann"},
        {"reply owed 49 h", flags(S::outlook, 49 * kHour, false, false, true), 70,
         "Ann waiting on you"},
        {"reply owed nobody", flags(S::outlook, kHour, false, false, true, {}), 40,
         "Awaiting your reply"},
        {"dm owed a reply", flags(S::teams, kHour, true, false, true), 45, "Needs your response"},
        {"mention owed a reply", flags(S::outlook, kHour, false, true, true), 105,
         "You were asked directly"},
        {"direct message", flags(S::teams, kHour, true, false, false), 50, "Direct from Ann"},
        {"direct message nobody", flags(S::teams, kHour, true, false, false, {}), 50,
         "Direct message"},
        {"fresh gmail", aged(S::gmail, 90 * 60), 42, "Recent email"},
        {"fresh imap", aged(S::imap, 90 * 60), 42, "Recent email"},
        {"fresh outlook", aged(S::outlook, 90 * 60), 0, {}},
        {"gmail 2 h", aged(S::gmail, 2 * kHour), 0, {}},
        {"bare task", aged(S::todoist, kHour), 0, {}},
        {"newsletter title",
         with(deadline(berlin(14, 18)), [](Signal& s) { s.title = "Your Weekly DIGEST"; }),
         0,
         {}},
        {"noreply participant",
         with(deadline(berlin(14, 18)), [](Signal& s) { s.participants = {"NoReply@x.com"}; }),
         0,
         {}},
        {"long message snippet",
         with(flags(S::message, kHour, true, false, false),
              [&](Signal& s) { s.snippet = longSnippet; }),
         50, longSnippet.left(150) + "..."},
        {"empty slack snippet",
         with(flags(S::slack, kHour, true, false, false), [](Signal& s) { s.snippet = ""; }), 75,
         "New DM from Ann"},
    };
    scorer().setUseIntentClassification(false);
    for (const Case& c : cases) {
        const QList<FocusItem> items = score({c.signal});
        if (c.base == 0) {
            EXPECT_TRUE(items.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(items.size(), 1) << c.name;
        const ScoringBreakdown& b = items[0].scoringBreakdown;
        EXPECT_EQ(b.baseScore, c.base) << c.name;
        EXPECT_EQ(b.finalScore, c.base) << c.name;
        EXPECT_EQ(b.intentAdjustment, 0) << c.name;
        EXPECT_FALSE(b.intent.has_value()) << c.name;
        EXPECT_EQ(items[0].whyItMatters, c.reason) << c.name;
    }
}

TEST_F(SignalScorerTest, MeetingJustAfterMidnightIsSoonFromLateEvening)
{
    clock.setNow(berlin(14, 23));
    const Signal s = with(aged(SignalSource::calendar, kHour),
                          [](Signal& s) { s.meetingDate = berlin(15, 0, 30); });
    const QList<FocusItem> items = score({s});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].whyItMatters, "Starts at 12:30 AM");
}

TEST_F(SignalScorerTest, KeepsFortyAndAboveRankedAndCutToSeven)
{
    const auto meetingToday = [](int hour) {
        return with(aged(SignalSource::calendar, kHour),
                    [hour](Signal& s) { s.meetingDate = berlin(14, hour); });
    };
    QList<Signal> input;
    for (int i = 0; i < 9; ++i)
        input.append(meetingToday(20)); // 80 each
    input.prepend(with(aged(SignalSource::outlook, kHour, {}),
                       [](Signal& s) { s.requiresResponse = true; })); // exactly 40
    input.append(with(aged(SignalSource::todoist, kHour), [](Signal& s) {
        s.deadlineDate = berlin(14, 9);
        s.meetingDate = berlin(14, 16, 30);
    })); // 100 + 110

    LogCapture log;
    const QList<FocusItem> items = score(input);
    ASSERT_EQ(items.size(), 7);
    EXPECT_TRUE(log.contains("[SignalScorer] 11 scored, 7 qualified (threshold=40.0)"));
    EXPECT_EQ(items[0].signal, input.last());
    EXPECT_DOUBLE_EQ(items[0].confidence, 1.0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(items[i].rank, i + 1);
        EXPECT_EQ(items[i].id, items[i].signal.id());
    }
    // Equal scores keep their input order.
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(items[i].signal, input[i]) << i;
    EXPECT_DOUBLE_EQ(items[1].confidence, 0.8);

    const QList<FocusItem> fortyOnly = score({input.first()});
    ASSERT_EQ(fortyOnly.size(), 1);
    EXPECT_DOUBLE_EQ(fortyOnly[0].confidence, 0.4);
    EXPECT_TRUE(score({}).isEmpty());
    EXPECT_TRUE(log.contains("[SignalScorer] 0 scored, 0 qualified (threshold=40.0)"));
}

TEST_F(SignalScorerTest, IntentAdjustsTheBaseAndNeverBelowZero)
{
    const auto fresh = [](const QString& snippet) {
        return with(aged(SignalSource::gmail, 90 * 60),
                    [&snippet](Signal& s) { s.snippet = snippet; });
    };
    const Signal unclear = fresh("Lorem ipsum");
    const Signal fyi = fresh("FYI, the notes are attached");
    const Signal thanks = fresh("thanks!");
    const Signal dueTomorrow = fresh("Can you send it by tomorrow");

    LogCapture log;
    const QList<FocusItem> items = score({unclear, fyi, thanks, dueTomorrow});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].signal, dueTomorrow);
    EXPECT_EQ(items[0].scoringBreakdown.intentAdjustment, 70); // request + deadline
    EXPECT_EQ(items[0].scoringBreakdown.finalScore, 112);
    EXPECT_EQ(items[0].scoringBreakdown.intentContext,
              "Contains a direct request with deadline in 1 day");
    EXPECT_EQ(items[1].signal, unclear);
    EXPECT_EQ(items[1].scoringBreakdown.intent, MessageIntent::unclear);
    EXPECT_EQ(items[1].scoringBreakdown.finalScore, 42);
    EXPECT_EQ(items[1].whyItMatters, "Recent email");
    EXPECT_TRUE(log.contains("= 12.0"));
    EXPECT_TRUE(log.contains("= 0.0"));
    EXPECT_FALSE(log.lines().join('\n').contains("Lorem"));
}

TEST_F(SignalScorerTest, WorkedExampleWithModelIntentAndSenderHistory)
{
    QFile f(path("sender_graph.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"ann lee": {"identifier": "ann lee", "repliedCount": 0, "ignoredCount": 0,
        "totalCount": 4, "isContact": false, "hasMet": true}})");
    f.close();
    defaults.setBool("ai_enabled", true);
    fake.on("POST", kPath, chatAnswer(R"({"intent": "direct_request", "confidence": 0.9})"));

    const QString snippet = "Could you review the launch plan today?";
    ASSERT_EQ(snippet.size() + 1, 40);
    const auto dm = [&](const QString& account) {
        Signal s = aged(SignalSource::slack, 30 * 60);
        s.key.accountId = account;
        s.key.primaryId = "171.5";
        s.sourceId = "171.5";
        s.isDM = true;
        s.snippet = snippet + "!";
        return s;
    };
    // Same source id in two workspaces: each is classified on its own.
    const QList<FocusItem> items = score({dm("T1"), dm("T2")});
    EXPECT_EQ(fake.requests("POST", kPath).size(), 2);
    ASSERT_EQ(items.size(), 2);
    const ScoringBreakdown& b = items[0].scoringBreakdown;
    EXPECT_EQ(b.baseScore, 75);
    EXPECT_EQ(b.intentAdjustment, 50);
    EXPECT_DOUBLE_EQ(b.senderMultiplier, 1.2);
    EXPECT_EQ(b.finalScore, 150);
    EXPECT_EQ(b.intent, MessageIntent::directRequest);
    EXPECT_EQ(b.senderContext, "you've met");
    EXPECT_DOUBLE_EQ(items[0].confidence, 1.0);
    EXPECT_EQ(items[0].whyItMatters, snippet + "! - Contains a direct request - (you've met)");

    // Without classification nothing is adjusted and no intent is recorded.
    scorer().setUseIntentClassification(false);
    const QList<FocusItem> plain = score({dm("T3")});
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].scoringBreakdown.intentAdjustment, 0);
    EXPECT_FALSE(plain[0].scoringBreakdown.intent.has_value());
    EXPECT_EQ(fake.requests("POST", kPath).size(), 2);
}

TEST(SignalScorerRules, WhichSignalsAreClassified)
{
    const auto make = [](SignalSource source, bool dm, bool mention, int snippetLength) {
        Signal s = signalOf(source);
        s.isDM = dm;
        s.isDirectMention = mention;
        if (snippetLength >= 0)
            s.snippet = QString(snippetLength, QLatin1Char('x'));
        return s;
    };
    using S = SignalSource;
    EXPECT_TRUE(SignalScorer::shouldClassify(make(S::gmail, false, false, -1)));
    EXPECT_TRUE(SignalScorer::shouldClassify(make(S::appleMail, false, false, -1)));
    EXPECT_TRUE(SignalScorer::shouldClassify(make(S::slack, false, true, 21)));
    EXPECT_FALSE(SignalScorer::shouldClassify(make(S::slack, true, false, 20)));
    EXPECT_FALSE(SignalScorer::shouldClassify(make(S::slack, false, false, 50)));
    EXPECT_TRUE(SignalScorer::shouldClassify(make(S::teams, true, false, 21)));
    EXPECT_FALSE(SignalScorer::shouldClassify(make(S::teams, false, true, 50)));
    EXPECT_FALSE(SignalScorer::shouldClassify(make(S::outlook, true, true, 50)));
    EXPECT_FALSE(SignalScorer::shouldClassify(make(S::calendar, false, false, 50)));
}

TEST_F(SignalScorerTest, ADeadModelEndpointCostsAFewRequestsAndTheRestUseHeuristics)
{
    defaults.setBool("ai_enabled", true);
    // Every request outlasts the classifier's time limit.
    FakeAnswer hung = chatAnswer(R"({"intent": "direct_request"})");
    hung.delay = 5s;
    fake.on("POST", kPath, hung);
    const QList<Signal> signalList = directRequests(12);
    classifierTimeout = 200ms;

    const QList<FocusItem> items =
        ovra::test::await(scorer().score(signalList, clock.now()), std::chrono::seconds(3));
    EXPECT_EQ(items.size(), SignalScorer::kMaxItems);
    EXPECT_LE(fake.requests("POST", kPath).size(), SignalScorer::kClassificationConcurrency);
}

TEST_F(SignalScorerTest, ACancelledRunStopsClassifying)
{
    defaults.setBool("ai_enabled", true);
    fake.on("POST", kPath, chatAnswer(R"({"intent": "direct_request"})"));
    const QList<Signal> signalList = directRequests(6);
    CancelToken token;
    token.cancel();
    EXPECT_TRUE(ovra::test::await(scorer().score(signalList, clock.now(), token)).isEmpty());
    EXPECT_EQ(fake.requests("POST", kPath).size(), 0);
}
