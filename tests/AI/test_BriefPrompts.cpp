#include "AIFixtures.h"
#include "BriefPrompt.h"
#include "ReflectionPrompt.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

FocusItem item(SignalSource source, const QString& title, std::optional<QString> account,
               std::function<void(Signal&)> adjust = {})
{
    Signal s = aiSignal(source, title);
    s.title = title;
    s.accountEmail = std::move(account);
    if (adjust)
        adjust(s);
    return focus(s);
}

const QString kSystemHead = QStringLiteral(
    "You are a concise productivity assistant. Write a 2-3 sentence %1 that helps the user "
    "understand what STILL NEEDS their attention today. Be warm but professional. Focus on what "
    "matters most.\n\nIMPORTANT: These are PENDING items that still need attention - do NOT say "
    "items are \"completed\" or \"addressed\". Only describe what's upcoming or needs action.");

class BriefPromptTest : public ::testing::Test
{
protected:
    ManualClock clock{nyTime(2026, 12, 14, 10), newYork()};
    BriefPrompt prompt{clock};
};

} // namespace

TEST_F(BriefPromptTest, DigestWithSeveralAccountsAndWorkspaces)
{
    const QString acme = QStringLiteral("alice@acme.io");
    const QList<FocusItem> items{
        item(SignalSource::gmail, "Budget sign-off", acme,
             [](Signal& s) { s.requiresResponse = true; }),
        item(SignalSource::slack, "Deploy question", QStringLiteral("acme-team"),
             [](Signal& s) { s.isDM = true; }),
        item(SignalSource::calendar, "Design review", QStringLiteral("me@gmail.com"),
             [](Signal& s) { s.meetingDate = nyTime(2026, 12, 14, 15); }),
        item(SignalSource::gmail, "Vendor contract", acme),
        item(SignalSource::slack, "Release notes", QStringLiteral("acme-team"),
             [](Signal& s) { s.isDirectMention = true; }),
        item(SignalSource::slack, "Icon set", QStringLiteral("design-guild"),
             [](Signal& s) { s.isDirectMention = s.isDM = true; }),
        item(SignalSource::gmail, "Invoice", acme),
    };
    const ChatMessages m = prompt.buildBriefMessages(items);
    ASSERT_EQ(m.size(), 2);
    const QString multi = QStringLiteral(
        "\n\nMULTI-ACCOUNT EMAIL: The user has multiple email accounts connected. When mentioning "
        "email items, subtly attribute them by account using friendly labels (e.g., \"From Acme "
        "Gmail: 2 emails need attention\"). Never expose full email addresses.");
    EXPECT_EQ(m[0].content,
              kSystemHead.arg("morning brief") + multi +
                  "\n\nSLACK: The user has Slack connected. Slack items are @mentions or direct "
                  "messages that require attention. Multiple workspaces are connected - attribute "
                  "items by workspace name.");
    EXPECT_EQ(m[1].content,
              "Based on this data about PENDING items, write a brief 2-3 sentence morning "
              "summary. Describe what still needs attention - never say things are completed or "
              "addressed. When multiple email accounts are involved, mention which account items "
              "come from using the friendly labels provided. When multiple Slack workspaces are "
              "involved, group mentions by workspace name.\n\n"
              "PENDING items that still need attention:\n"
              "- 1 upcoming meeting(s)\n"
              "- 3 email(s) to review\n"
              "- 3 Slack item(s): 2 DM(s), 2 @mention(s)\n"
              "- 1 item(s) awaiting your response\n"
              "- 7 total items needing attention\n\n"
              "Items by email account:\n"
              "- Acme Gmail: 3 item(s)\n\n"
              "Slack by workspace:\n"
              "- acme-team: 2 item(s) (1 DM, 1 mention)\n"
              "- design-guild: 1 item(s) (1 DM, 1 mention)\n\n"
              "Top priorities to address:\n"
              "- Budget sign-off (gmail) [Acme Gmail]\n"
              "- Deploy question (slack) [acme-team]\n"
              "- Design review (calendar) [Personal Calendar]\n");
}

TEST_F(BriefPromptTest, EmptyListAndSingleWorkspace)
{
    const ChatMessages empty = prompt.buildBriefMessages({});
    EXPECT_EQ(empty[0].content, kSystemHead.arg("morning brief"));
    EXPECT_TRUE(empty[1].content.endsWith("\n\nPENDING items that still need attention:\n"
                                          "- 0 upcoming meeting(s)\n"
                                          "- 0 email(s) to review\n"
                                          "- 0 item(s) awaiting your response\n"
                                          "- 0 total items needing attention\n\n"));

    // Items without a workspace do not count as one, so one workspace: no section.
    const ChatMessages slack =
        prompt.buildBriefMessages({item(SignalSource::slack, "A", QStringLiteral("acme-team")),
                                   item(SignalSource::slack, "B", std::nullopt)});
    EXPECT_TRUE(slack[0].content.endsWith("Mention Slack naturally in the summary."));
    EXPECT_FALSE(slack[1].content.contains("Slack by workspace"));
}

TEST_F(BriefPromptTest, MeetingsCountOnlyBetweenNowAndMidnight)
{
    const auto meetingAt = [](QDateTime at) {
        return item(SignalSource::calendar, "M", std::nullopt,
                    [at](Signal& s) { s.meetingDate = at; });
    };
    const ChatMessages m = prompt.buildBriefMessages({
        meetingAt(nyTime(2026, 12, 14, 10)),     // exactly now
        meetingAt(nyTime(2026, 12, 14, 8)),      // earlier today
        meetingAt(nyTime(2026, 12, 15, 0)),      // start of tomorrow
        meetingAt(nyTime(2026, 12, 14, 23, 59)), // counts
    });
    EXPECT_TRUE(m[1].content.contains("- 1 upcoming meeting(s)\n"));
}

TEST_F(BriefPromptTest, WordingFollowsTheTimeOfDay)
{
    const struct
    {
        int hour, minute;
        const char* kind;
        const char* word;
    } cases[] = {{11, 59, "morning brief", "morning"},
                 {12, 0, "afternoon update", "afternoon"},
                 {16, 59, "afternoon update", "afternoon"},
                 {17, 0, "evening summary", "evening"}};
    for (const auto& c : cases) {
        clock.setNow(nyTime(2026, 12, 14, c.hour, c.minute));
        const ChatMessages m = prompt.buildBriefMessages({});
        EXPECT_TRUE(m[0].content.contains(QString("2-3 sentence ") + c.kind + " that")) << c.hour;
        EXPECT_TRUE(m[1].content.contains(QString("2-3 sentence ") + c.word + " summary."))
            << c.hour;
    }
}

TEST(ReflectionPrompt, ListsItemsWithCompletionTimes)
{
    ManualClock clock{nyTime(2026, 12, 14, 20), newYork()};
    ReflectionPrompt prompt(clock);
    const ChatMessages two =
        prompt.buildReflectionMessages({{.title = "Budget sign-off",
                                         .source = ItemSource::gmail,
                                         .completedAt = nyTime(2026, 12, 14, 14, 5)},
                                        {.title = "Standup",
                                         .source = ItemSource::calendar,
                                         .completedAt = nyTime(2026, 12, 14, 9, 0)}});
    EXPECT_EQ(two[0].role, "system");
    EXPECT_TRUE(two[0].content.startsWith("You are a thoughtful assistant writing a brief evening "
                                          "reflection for someone reviewing their day.\n\n"));
    EXPECT_TRUE(two[0].content.endsWith("No emojis. Just a calm, reflective paragraph."));
    EXPECT_EQ(two[1].content,
              "Write an evening reflection for someone who completed these items today:\n\n"
              "- Budget sign-off (gmail, 2:05 PM)\n"
              "- Standup (calendar, 9:00 AM)\n"
              "\nTotal: 2 items");
    EXPECT_EQ(prompt.buildReflectionMessages({})[1].content,
              "Write an evening reflection for someone who completed these items today:\n\n"
              "\nTotal: 0 items");
}
