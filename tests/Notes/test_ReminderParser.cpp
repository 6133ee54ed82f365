// The reminder parser over a frozen clock, in two time zones: trigger and time phrases on word
// boundaries, clock times in range only, a clock time next to a day word, and the summary.
#include "ReminderParser.h"

#include "Clock.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

struct ParseCase
{
    const char* name;
    const char* now; // local wall clock
    const char* text;
    bool intent;
    const char* fires; // local wall clock, or nullptr
    const char* summary;
    const char* prompt;
};

const char* const kWhen = "When should I remind you?";

// 2026-12-15 is a Tuesday.
const ParseCase kCases[] = {
    {"TriggerAlone", "2026-12-15 10:00", "remind me", true, nullptr, "Check this", kWhen},
    {"ToBeforeTomorrowIsNotEaten", "2026-12-15 10:00", "Remind me to call Bob tomorrow", true,
     "2026-12-16 09:00", "Call Bob", nullptr},
    {"LongerTomorrowRowWins", "2026-12-15 23:30", "remind me to call Bob tomorrow afternoon", true,
     "2026-12-16 14:00", "Call Bob", nullptr},
    {"VerbWithTimeWithoutTrigger", "2026-12-15 10:00", "call Bob tomorrow", true,
     "2026-12-16 09:00", "Call Bob", nullptr},
    {"WeekdayIsNeverToday", "2026-12-18 10:00", "send the report friday", true, "2026-12-25 09:00",
     "Send the report", nullptr},
    {"RenewalRowAndVerb", "2026-12-15 10:00", "renew before renewal", true, "2026-12-16 09:00",
     "Renew", nullptr},
    {"BareSmallHourIsAfternoon", "2026-12-15 10:00", "remind me at 3", true, "2026-12-15 15:00",
     "At 3", nullptr},
    {"PassedClockTimeMovesToTomorrow", "2026-12-15 10:00", "remind me at 7", true,
     "2026-12-16 07:00", "At 7", nullptr},
    {"ZeroIsNoon", "2026-12-15 10:00", "remind me at 0", true, "2026-12-15 12:00", "At 0", nullptr},
    {"MidnightAm", "2026-12-15 10:00", "ping me 12am", true, "2026-12-16 00:00", "12am", nullptr},
    {"ClockTimeOnTomorrow", "2026-12-15 10:00", "remind me tomorrow at 3pm", true,
     "2026-12-16 15:00", "At 3pm", nullptr},
    {"ClockTimeOnAWeekday", "2026-12-15 10:00", "ping me friday at 9:30am", true,
     "2026-12-18 09:30", "At 9:30am", nullptr},
    {"PartOfDayKeepsItsHour", "2026-12-15 10:00", "remind me this evening at 7pm", true,
     "2026-12-15 18:00", "At 7pm", nullptr},
    {"LaterTodayBeforeFive", "2026-12-15 16:59", "remind me later today", true, "2026-12-15 17:00",
     "Check this", nullptr},
    {"LaterTodayAtFive", "2026-12-15 17:00", "remind me later today", true, "2026-12-15 20:00",
     "Check this", nullptr},
    {"LaterTodayAtEight", "2026-12-15 20:00", "remind me later today", true, "2026-12-16 09:00",
     "Check this", nullptr},
    {"EodBeforeFive", "2026-12-15 16:30", "submit expenses eod", true, "2026-12-15 17:00",
     "Submit expenses", nullptr},
    {"EodAfterFive", "2026-12-15 17:05", "submit expenses eod", true, "2026-12-16 17:00",
     "Submit expenses", nullptr},
    {"TonightAfterEight", "2026-12-15 21:00", "remind me tonight", true, "2026-12-16 20:00",
     "Check this", nullptr},
    {"VagueWithTrigger", "2026-12-15 10:00", "let me know sometime", true, nullptr, "Sometime",
     kWhen},
    {"VagueWithoutTriggerOrVerb", "2026-12-15 10:00", "buy milk soon", false, nullptr, nullptr,
     nullptr},
    {"CapitalTriggerAndDash", "2026-12-15 10:00", "REMIND ME – call Bob", true, nullptr, "Call Bob",
     kWhen},
    {"EodInsideAName", "2026-12-15 10:00", "email Theodore about the offsite", false, nullptr,
     nullptr, nullptr},
    {"NameKeepsItsEod", "2026-12-15 10:00", "remind me to call Theodore tomorrow", true,
     "2026-12-16 09:00", "Call Theodore", nullptr},
    {"VerbInsideAWord", "2026-12-15 10:00", "recall the plan tomorrow", false, nullptr, nullptr,
     nullptr},
    {"MinutesAreNoHour", "2026-12-15 10:00", "remind me at 45", true, nullptr, "At 45", kWhen},
    {"HourPastTheDay", "2026-12-15 10:00", "remind me 25pm", true, nullptr, "25pm", kWhen},
    {"MinutePastTheHour", "2026-12-15 10:00", "remind me at 3:75", true, nullptr, "At 3:75", kWhen},
    {"ClockTimeInsideAWord", "2026-12-15 10:00", "remind me to chat 5", true, nullptr, "Chat 5",
     kWhen},
    {"InOneHour", "2026-12-15 10:20", "remind me to call Bob in 1 hour", true, "2026-12-15 11:20",
     "Call Bob", nullptr},
};

QDateTime wall(const char* text, const QTimeZone& zone)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm");
    return QDateTime(t.date(), t.time(), zone);
}

class ReminderParserTest : public ::testing::TestWithParam<const char*>
{};

} // namespace

TEST_P(ReminderParserTest, CaseTable)
{
    const QTimeZone zone(GetParam());
    ASSERT_TRUE(zone.isValid());
    ManualClock clock(QDateTime::currentDateTimeUtc(), zone);
    const ReminderParser parser(clock);
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        clock.setNow(wall(c.now, zone));
        const ReminderParseResult r = parser.parse(QString::fromUtf8(c.text));
        EXPECT_EQ(r.hasReminderIntent, c.intent);
        EXPECT_EQ(r.intentSummary.value_or("-").toStdString(), c.summary ? c.summary : "-");
        EXPECT_EQ(r.clarificationPrompt.value_or("-").toStdString(), c.prompt ? c.prompt : "-");
        EXPECT_EQ(r.needsClarification, c.prompt != nullptr);
        const std::string fired =
            r.triggerTime
                ? r.triggerTime->toTimeZone(zone).toString("yyyy-MM-dd HH:mm").toStdString()
                : "-";
        EXPECT_EQ(fired, c.fires ? c.fires : "-");
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, ReminderParserTest,
                         ::testing::Values("Europe/Berlin", "America/New_York"),
                         [](const auto& info) {
                             return std::string(info.param).substr(0, 6) == "Europe" ? "Berlin"
                                                                                     : "NewYork";
                         });

TEST(ReminderParser, OnlyTriggerPhrasesCountAsIntent)
{
    ManualClock clock;
    const ReminderParser parser(clock);
    EXPECT_TRUE(parser.hasReminderIntent("Please PING ME when it lands"));
    EXPECT_FALSE(parser.hasReminderIntent("call Bob tomorrow"));
    EXPECT_FALSE(parser.hasReminderIntent("the reminders list"));
}

TEST(ReminderParser, LongSummaryIsCutToOneHundredCharacters)
{
    ManualClock clock;
    const ReminderParser parser(clock);
    const QString body = QString(150, QLatin1Char('x'));
    const QString summary = *parser.parse("remind me " + body).intentSummary;
    EXPECT_EQ(summary.size(), 100);
    EXPECT_EQ(summary, "X" + QString(96, QLatin1Char('x')) + "...");
}

// Day arithmetic keeps the wall-clock time across New York's spring-forward night.
TEST(ReminderParser, AWeekLaterIsTheSameWallClockTime)
{
    const QTimeZone zone("America/New_York");
    ManualClock clock(QDateTime(QDate(2026, 3, 7), QTime(10, 0), zone), zone);
    const ReminderParser parser(clock);
    const QDateTime fires = *parser.parse("remind me in a week").triggerTime;
    EXPECT_EQ(fires.toTimeZone(zone).time(), QTime(10, 0));
    EXPECT_EQ(clock.now().secsTo(fires), 167 * 3600);
}
