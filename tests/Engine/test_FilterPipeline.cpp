#include "Clock.h"
#include "EngineSignals.h"
#include "FilterPipeline.h"

#include <gtest/gtest.h>

using namespace ovra;
using ovra::test::signalOf;
using ovra::test::utc;

namespace {

const QDateTime kNow = utc("2025-03-14T12:00:00Z");

Signal mail(SignalSource source, const QString& domain = {})
{
    Signal s = signalOf(source);
    if (!domain.isEmpty())
        s.senderDomain = domain;
    return s;
}

Signal withText(SignalSource source, const QString& title, const QString& snippet = {},
                const QString& sender = QStringLiteral("ann@example.com"))
{
    Signal s = signalOf(source);
    s.title = title;
    if (!snippet.isEmpty())
        s.snippet = snippet;
    if (!sender.isEmpty())
        s.participants = {sender};
    return s;
}

Signal meeting(SignalSource source, qint64 secondsFromNow)
{
    Signal s = signalOf(source);
    s.meetingDate = kNow.addSecs(secondsFromNow);
    return s;
}

class FilterPipelineTest : public ::testing::Test
{
protected:
    ManualClock clock{kNow, QTimeZone("Europe/Berlin")};
    FilterPipeline pipeline{clock};
};

} // namespace

TEST_F(FilterPipelineTest, HardExclusion)
{
    const auto flagged = [](SignalSource source, auto set, const QString& domain = {}) {
        Signal s = mail(source, domain);
        set(s);
        return s;
    };
    const auto promo = [](Signal& s) { s.isPromotional = true; };
    struct Case
    {
        const char* name;
        Signal signal;
        bool excluded;
    };
    const Case cases[] = {
        {"promotional gmail", flagged(SignalSource::gmail, promo), true},
        {"promotional imap", flagged(SignalSource::imap, promo), true},
        {"promotional outlook is not mail we judge", flagged(SignalSource::outlook, promo), false},
        {"promotional apple mail", flagged(SignalSource::appleMail, promo), false},
        {"promotional slack", flagged(SignalSource::slack, promo), false},
        {"bulk", flagged(SignalSource::gmail, [](Signal& s) { s.isBulk = true; }), true},
        {"list-unsubscribe outranks a reply owed",
         flagged(SignalSource::gmail,
                 [](Signal& s) {
                     s.hasListUnsubscribe = true;
                     s.requiresResponse = true;
                 }),
         true},
        {"known marketing domain", mail(SignalSource::gmail, "starbucks.com"), true},
        {"known marketing domain in capitals", mail(SignalSource::imap, "StarBucks.COM"), true},
        {"marketing service is a known domain", mail(SignalSource::gmail, "mcsv.net"), true},
        {"marketing subdomain", mail(SignalSource::gmail, "news.example.com"), true},
        {"marketing subdomain in capitals", mail(SignalSource::gmail, "News.example.com"), true},
        {"subdomain with a deadline",
         flagged(
             SignalSource::gmail, [](Signal& s) { s.deadlineDate = kNow; }, "news.example.com"),
         false},
        {"subdomain owed a reply",
         flagged(
             SignalSource::gmail, [](Signal& s) { s.requiresResponse = true; }, "news.example.com"),
         false},
        {"subdomain with a mention",
         flagged(
             SignalSource::gmail, [](Signal& s) { s.isDirectMention = true; }, "mail.example.com"),
         false},
        {"known domain outranks a reply owed",
         flagged(
             SignalSource::gmail, [](Signal& s) { s.requiresResponse = true; }, "amazon.com"),
         true},
        {"ordinary domain", mail(SignalSource::gmail, "example.com"), false},
        {"no domain", mail(SignalSource::gmail), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pipeline.isHardExcluded(c.signal), c.excluded) << c.name;
}

TEST_F(FilterPipelineTest, EvaluateAppliesTheFirstRuleThatDecides)
{
    Signal owed = withText(SignalSource::gmail, "Status");
    owed.requiresResponse = true;
    Signal slackDM = signalOf(SignalSource::slack);
    slackDM.isDM = true;
    Signal slackMention = signalOf(SignalSource::slack);
    slackMention.isDirectMention = true;
    Signal calendarNoDate = signalOf(SignalSource::calendar);

    struct Case
    {
        const char* name;
        Signal signal;
        SignalFilterDecision decision;
        QString code;
        QString reason;
    };
    using D = SignalFilterDecision;
    const Case cases[] = {
        // Gmail: exclusions before inclusions, phrases matched inside words.
        {"promotional beats a request", withText(SignalSource::gmail, "Big SALE", "can you come"),
         D::exclude, "promotional", "Contains promotional language"},
        {"bulk sender", withText(SignalSource::gmail, "Build failed", {}, "NoReply@github.com"),
         D::exclude, "bulk_sender", "Bulk/automated sender"},
        {"marketing service",
         withText(SignalSource::gmail, "Issue 42", {}, "ann@mail.substack.com"), D::exclude,
         "marketing_platform", "Marketing platform sender"},
        {"request before task word", withText(SignalSource::gmail, "Please pay", "the invoice"),
         D::include, "direct_request", "Contains direct request"},
        {"sign inside design", withText(SignalSource::gmail, "New design"), D::include,
         "direct_request", "Contains direct request"},
        {"task word", withText(SignalSource::gmail, "Invoice 7"), D::include, "task_artifact",
         "Contains task-related content"},
        {"follow-up", withText(SignalSource::gmail, "Checking in"), D::include, "follow_up",
         "Follow-up message"},
        {"reply owed", owed, D::include, "requires_response", "Requires response"},
        {"plain gmail", withText(SignalSource::gmail, "Status"), D::score, "score_needed",
         "Needs scoring evaluation"},
        {"phrases are for gmail alone", withText(SignalSource::imap, "Please sign"), D::score,
         "score_needed", "Needs scoring evaluation"},
        {"outlook", withText(SignalSource::outlook, "Sale: please sign"), D::score, "score_needed",
         "Needs scoring evaluation"},
        {"apple mail", withText(SignalSource::appleMail, "Please sign"), D::score, "score_needed",
         "Needs scoring evaluation"},
        // Messages: spam and phishing, else actionable.
        {"spam domain", withText(SignalSource::message, "Hi", {}, "bob@QQ.com"), D::exclude,
         "spam_domain", "Known spam domain: qq.com"},
        {"cia inside special from a phone number",
         withText(SignalSource::message, "Special", {}, "+15550100"), D::exclude,
         "phishing_keywords", "Potential phishing: contains 'cia'"},
        {"keyword without a sender", withText(SignalSource::message, "Your DMV notice", {}, {}),
         D::exclude, "phishing_keywords", "Potential phishing: contains 'dmv'"},
        {"keyword from an address without a link",
         withText(SignalSource::message, "Paypal receipt", {}, "bob@example.com"), D::include,
         "message_task", "Actionable message"},
        {"keyword from an address with a link",
         withText(SignalSource::message, "Paypal", "click http://x.example", "bob@example.com"),
         D::exclude, "phishing_keywords", "Potential phishing: contains 'paypal'"},
        {"sms spam phrase",
         withText(SignalSource::message, "Congratulations!", {}, "bob@example.com"), D::exclude,
         "sms_spam", "Common SMS spam pattern"},
        {"ordinary message", withText(SignalSource::message, "Lunch at noon?"), D::include,
         "message_task", "Actionable message"},
        // Calendars: (0, 48] hours ahead.
        {"meeting in 30 minutes", meeting(SignalSource::calendar, 1800), D::include,
         "upcoming_meeting", "Event in next 48 hours"},
        {"local meeting exactly 48 hours ahead", meeting(SignalSource::appleCalendar, 48 * 3600),
         D::include, "upcoming_meeting", "Event in next 48 hours"},
        {"meeting that started", meeting(SignalSource::calendar, -600), D::score, "score_needed",
         "Needs scoring evaluation"},
        {"meeting in 49 hours", meeting(SignalSource::calendar, 49 * 3600), D::score,
         "score_needed", "Needs scoring evaluation"},
        {"calendar without a date", calendarNoDate, D::score, "score_needed",
         "Needs scoring evaluation"},
        // Slack.
        {"slack dm", slackDM, D::include, "slack_direct", "Direct Slack message"},
        {"slack mention", slackMention, D::include, "slack_direct", "Direct Slack message"},
        {"slack channel", signalOf(SignalSource::slack), D::score, "score_needed",
         "Needs scoring evaluation"},
    };
    QList<Signal> input;
    for (const Case& c : cases)
        input.append(c.signal);
    const QList<FilterPipeline::Evaluated> out = pipeline.evaluate(input);
    ASSERT_EQ(out.size(), input.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(out[i].signal, c.signal) << c.name;
        EXPECT_EQ(out[i].result.decision, c.decision) << c.name;
        EXPECT_EQ(out[i].result.reasonCode, c.code) << c.name;
        EXPECT_EQ(out[i].result.reason, c.reason) << c.name;
    }
    EXPECT_TRUE(pipeline.evaluate({}).isEmpty());
}

TEST(SignalFilterDecision, RawValues)
{
    EXPECT_EQ(rawValue(SignalFilterDecision::include), "include");
    EXPECT_EQ(signalFilterDecisionFromRawValue("exclude"), SignalFilterDecision::exclude);
    EXPECT_EQ(signalFilterDecisionFromRawValue("score"), SignalFilterDecision::score);
    EXPECT_FALSE(signalFilterDecisionFromRawValue("Score").has_value());
}
