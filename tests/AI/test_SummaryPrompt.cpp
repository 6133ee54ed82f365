#include "AIFixtures.h"
#include "SummaryPrompt.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kInstructionsHead = QStringLiteral(
    "You are a productivity assistant that summarizes tasks and messages.\n"
    "\n"
    "CRITICAL: You MUST respond with ONLY valid JSON matching this exact schema:\n"
    "{\n"
    "  \"one_liner\": \"string (max 90 chars)\",\n"
    "  \"summary\": \"string (max 3 sentences)\",\n"
    "  \"action_items\": [\"string\"],\n"
    "  \"priority\": \"low|medium|high\",\n"
    "  \"follow_up_date\": \"YYYY-MM-DD or null\",\n"
    "  \"confidence\": 0.0-1.0\n"
    "}\n"
    "\n"
    "Rules:\n"
    "- one_liner: Extract the KEY ASK or MAIN POINT in under 90 characters. Focus on what action "
    "is needed. Do NOT just rephrase the title. Examples:\n"
    "  * Good: \"");

const QString kInstructionsTail =
    QStringLiteral("  * Good: \"Review and sign off on Q4 budget\"\n"
                   "  * Good: \"Respond to client's pricing question\"\n"
                   "  * Bad: \"Task about approval\" (too vague)\n"
                   "  * Bad: \"");

const QString kRules = QStringLiteral(
    " needs to do something\" (don't use third person for user)\n"
    "- summary: 1-3 sentences explaining the full context. Always use \"you/your\" when referring "
    "to what the user needs to do.\n"
    "- action_items: Specific tasks the user should do. Empty array if none.\n"
    "- priority: \"high\" if urgent/time-sensitive, \"medium\" for normal, \"low\" for FYI\n"
    "- follow_up_date: If action needed by a date, use YYYY-MM-DD format. Otherwise null.\n"
    "- confidence: Your certainty in this summary (0.0 to 1.0)\n"
    "\n"
    "EMAIL/MESSAGE CONTEXT:\n"
    "- Focus on what the sender is asking or informing about\n"
    "- Identify any requests, deadlines, or action items\n"
    "\n"
    "Do NOT include any text outside the JSON object.");

class SummaryPromptTest : public ::testing::Test
{
protected:
    ManualClock clock{nyTime(2026, 12, 14, 12), newYork()};
    SummaryPrompt prompt{clock};
};

} // namespace

TEST_F(SummaryPromptTest, SystemMessageIsTheFixedInstructionsWithTheSourceBlock)
{
    const ChatMessages messages = prompt.buildSummaryMessages(aiSignal(SignalSource::gmail));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].role, "system");
    EXPECT_EQ(messages[1].role, "user");
    const QString system = messages[0].content;
    EXPECT_TRUE(system.startsWith(kInstructionsHead));
    EXPECT_TRUE(system.endsWith(kRules));
    EXPECT_TRUE(system.contains(kInstructionsTail));
    // 24 instruction lines, the empty line before the block, the block's three lines, the
    // empty line and the closing line.
    EXPECT_EQ(system.count('\n'), 24 + 1 + 2 + 2);
    // The own example lines keep their shape: a quoted one-liner, then a first name.
    const QString good = system.section('\n', 14, 14);
    EXPECT_TRUE(good.startsWith("  * Good: \"") && good.endsWith('"')) << good.toStdString();
}

TEST_F(SummaryPromptTest, SourcesShareOrSplitContextBlocks)
{
    EXPECT_EQ(SummaryPrompt::contextBlock(SignalSource::gmail),
              SummaryPrompt::contextBlock(SignalSource::message));
    EXPECT_EQ(SummaryPrompt::contextBlock(SignalSource::gmail),
              SummaryPrompt::contextBlock(SignalSource::imap));
    EXPECT_NE(SummaryPrompt::contextBlock(SignalSource::calendar),
              SummaryPrompt::contextBlock(SignalSource::appleCalendar));
    for (SignalSource s : allSignalSources()) {
        const QString block = SummaryPrompt::contextBlock(s);
        EXPECT_TRUE(block.startsWith('\n') && !block.endsWith('\n')) << rawValue(s).toStdString();
    }
    EXPECT_EQ(SummaryPrompt::contextBlock(SignalSource::todoist),
              "\nTODOIST TASK CONTEXT:\n"
              "- This is a task from the user's Todoist app\n"
              "- Focus on what the task is about and what needs to be done\n"
              "- Priority levels: P1 (urgent), P2 (high), P3 (medium), P4 (normal)\n"
              "- If there's a due date, factor that into urgency\n"
              "- The one_liner should clearly state the action required");
}

TEST_F(SummaryPromptTest, UserMessageByKindOfSource)
{
    const QString head = "item and return your response as JSON:\n\nTitle: Quarterly plan";
    const QString received = "Monday, December 14 at 9:30 AM";

    Signal notion = aiSignal(SignalSource::notion);
    Signal notionFull = notion;
    notionFull.snippet = QStringLiteral("Draft the plan");
    notionFull.deadlineDate = nyTime(2026, 12, 18, 23, 30);
    notionFull.participants = {QStringLiteral("Sam")};
    Signal gmail = aiSignal(SignalSource::gmail);
    gmail.participants = {QStringLiteral("Sam Lee"), QStringLiteral("Kim")};
    gmail.snippet = QStringLiteral("");
    Signal reminders = aiSignal(SignalSource::appleReminders);

    const struct
    {
        const char* name;
        Signal signal;
        QString expected;
    } cases[] = {
        {"notion without details", notion,
         "Summarize this notion " + head + "\nLast updated: " + received},
        {"notion with details and due date (no sender)", notionFull,
         "Summarize this notion " + head +
             "\nDetails: Draft the plan\nDue: Dec 18, 2026\nLast updated: " + received},
        {"first participant only, empty snippet kept", gmail,
         "Summarize this gmail " + head + "\nFrom: Sam Lee\nContent: \nReceived: " + received},
        {"raw source name", reminders,
         "Summarize this appleReminders " + head + "\nReceived: " + received},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prompt.buildSummaryMessages(c.signal)[1].content, c.expected) << c.name;
}

TEST_F(SummaryPromptTest, DueDateIsInTheUsersMediumDateStyle)
{
    Signal notion = aiSignal(SignalSource::notion);
    notion.deadlineDate = nyTime(2026, 12, 18, 23, 30);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString user = prompt.buildSummaryMessages(notion)[1].content;
    QLocale::setDefault(before);
    EXPECT_TRUE(user.contains(QStringLiteral("\nDue: 18. Dez. 2026\n"))) << user.toStdString();
}

TEST_F(SummaryPromptTest, LongTextIsCutAtTwoThousandCharactersAsSeen)
{
    Signal s = aiSignal(SignalSource::slack);
    // A flag emoji is one character for the user but four UTF-16 units.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    s.snippet = flag.repeated(2001);
    const QString user = prompt.buildSummaryMessages(s)[1].content;
    EXPECT_TRUE(user.contains("\nContent: " + flag.repeated(2000) + "\nReceived: "));
}
