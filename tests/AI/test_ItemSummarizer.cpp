#include "AIFixtures.h"
#include "ItemSummarizer.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class ItemSummarizerTest : public ::testing::Test
{
protected:
    Signal make(SignalSource source, std::function<void(Signal&)> adjust = {})
    {
        Signal s = aiSignal(source);
        if (adjust)
            adjust(s);
        return s;
    }

    ManualClock clock{nyTime(2026, 12, 14, 10), newYork()};
    ItemSummarizer summarizer{clock};
    const QDateTime meeting = nyTime(2026, 12, 14, 15);
    const QDateTime deadline = nyTime(2026, 12, 20, 17);
};

} // namespace

TEST_F(ItemSummarizerTest, SentencesBySourceAndFlags)
{
    const QString fallback = ItemSummarizer::kFallbackText;
    const QStringList five{"Ann", "Ben", "Cy", "Di", "Ed"};
    const struct
    {
        const char* name;
        Signal signal;
        QString text;
    } cases[] = {
        {"bare notion", make(SignalSource::notion), fallback},
        {"gmail without snippet or flag", make(SignalSource::gmail), fallback},
        {"empty snippet then response",
         make(SignalSource::gmail,
              [](Signal& s) {
                  s.snippet = QString("");
                  s.requiresResponse = true;
              }),
         " This thread appears to need your response."},
        {"only an empty snippet", make(SignalSource::imap, [](Signal& s) { s.snippet = ""; }), ""},
        {"calendar names three of five",
         make(SignalSource::calendar,
              [&](Signal& s) {
                  s.meetingDate = meeting;
                  s.participants = five;
                  s.snippet = "Agenda";
                  s.requiresResponse = true;
              }),
         "Scheduled for 3:00 PM. With Ann, Ben, Cy."},
        {"apple calendar invitation",
         make(SignalSource::appleCalendar, [](Signal& s) { s.requiresResponse = true; }),
         "You haven't responded to this invitation yet."},
        {"slack mention, DM, then snippet",
         make(SignalSource::slack,
              [](Signal& s) {
                  s.isDirectMention = s.isDM = true;
                  s.snippet = "Can you look?";
              }),
         "You were directly mentioned in this conversation. This is a direct message. Can you "
         "look?"},
        {"teams mention is not a DM",
         make(SignalSource::teams, [](Signal& s) { s.isDirectMention = true; }), fallback},
        {"outlook meeting",
         make(SignalSource::outlook, [&](Signal& s) { s.meetingDate = meeting; }),
         "This is a calendar event."},
        {"linear",
         make(SignalSource::linear,
              [&](Signal& s) {
                  s.snippet = "Crash on start";
                  s.deadlineDate = deadline;
                  s.requiresResponse = true;
              }),
         "Crash on start This issue has a due date. This is a high priority issue."},
        {"reminder overdue",
         make(SignalSource::appleReminders, [](Signal& s) { s.requiresResponse = true; }),
         "This reminder is overdue."},
        {"ticktick task",
         make(SignalSource::ticktick, [&](Signal& s) { s.deadlineDate = deadline; }),
         "This task has a due date."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summarizer.summarize(c.signal).text, c.text) << c.name;
}

TEST_F(ItemSummarizerTest, CitationParticipantsAndKeyDates)
{
    using KT = ItemSummary::KeyTimestamp;
    const Signal calendar = make(SignalSource::appleCalendar, [&](Signal& s) {
        s.meetingDate = meeting;
        s.deadlineDate = deadline;
        s.participants = {"Ann", "Ben", "Cy", "Di"};
    });
    const ItemSummary summary = summarizer.summarize(calendar);
    EXPECT_EQ(summary.participants.size(), 4);
    EXPECT_EQ(summary.keyTimestamps, (QList<KT>{{"Meeting time", meeting},
                                                {"Deadline", deadline},
                                                {"Last activity", calendar.timestamp}}));
    ASSERT_EQ(summary.citations.size(), 1);
    EXPECT_EQ(summary.citations[0],
              (Citation{calendar.id(), ItemSource::gmail, "Quarterly plan", std::nullopt}));

    const Signal outlook = make(SignalSource::outlook, [&](Signal& s) { s.meetingDate = meeting; });
    EXPECT_EQ(summarizer.summarize(outlook).keyTimestamps,
              (QList<KT>{{"Last activity", outlook.timestamp}}));

    const Signal message = make(SignalSource::message, [](Signal& s) { s.snippet = "Hi"; });
    EXPECT_EQ(summarizer.summarize(message).citations[0].source, ItemSource::message);
    EXPECT_EQ(summarizer.summarize(message).citations[0].snippet, "Hi");
}
