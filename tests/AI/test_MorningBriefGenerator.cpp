#include "AIFixtures.h"
#include "MorningBriefGenerator.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

FocusItem item(SignalSource source, std::function<void(Signal&)> adjust = {})
{
    static int n = 0;
    Signal s = aiSignal(source, QString::number(++n));
    if (adjust)
        adjust(s);
    return focus(s);
}

FocusItem inAccount(SignalSource source, const QString& account)
{
    return item(source, [&](Signal& s) { s.accountEmail = account; });
}

class MorningBriefTest : public ::testing::Test
{
protected:
    QString brief(const QList<FocusItem>& items) { return generator.generate(items, clock.now()); }

    ManualClock clock{nyTime(2026, 12, 14, 8), newYork()};
    MorningBriefGenerator generator{clock};
};

} // namespace

TEST_F(MorningBriefTest, SentencesForTypicalLists)
{
    const auto meetingAt = [](QDateTime at) {
        return item(SignalSource::calendar, [at](Signal& s) { s.meetingDate = at; });
    };
    const auto mention = [](const char* who, const char* workspace) {
        return item(SignalSource::slack, [=](Signal& s) {
            s.isDirectMention = true;
            s.participants = {who};
            if (workspace)
                s.accountEmail = QString(workspace);
        });
    };
    const FocusItem mail = item(SignalSource::gmail);
    const struct
    {
        const char* name;
        QList<FocusItem> items;
        QString expected;
    } cases[] = {
        {"empty", {}, "Clear schedule ahead. Good time for focused work."},
        {"one mail",
         {mail},
         "No meetings in the next 48 hours. Most attention is coming from email. Nothing "
         "appears urgent right now."},
        {"meetings sorted, past one counted and urgent, day after tomorrow not",
         {meetingAt(nyTime(2026, 12, 15, 16)), meetingAt(nyTime(2026, 12, 14, 7)),
          meetingAt(nyTime(2026, 12, 16, 0)), mail},
         "You have 2 meetings, starting at 7:00 AM. Most attention is coming from email."},
        {"four meetings",
         {meetingAt(nyTime(2026, 12, 14, 13)), meetingAt(nyTime(2026, 12, 14, 14)),
          meetingAt(nyTime(2026, 12, 14, 15)), meetingAt(nyTime(2026, 12, 15, 9))},
         "Busy schedule with 4 meetings coming up. Nothing appears urgent right now."},
        {"slack only: one workspace, one DM and two mentions, no mention sentence",
         {item(SignalSource::slack, [](Signal& s) { s.isDM = true; }), mention("Ann", nullptr),
          mention("Ben", nullptr)},
         "No meetings in the next 48 hours. Slack has 1 DM and 2 mentions. Nothing appears urgent "
         "right now."},
        {"split attention with one mention",
         {mail, item(SignalSource::gmail), mention("Ann", "acme")},
         "No meetings in the next 48 hours. Attention split between email and Slack. Ann "
         "mentioned you on Slack. Nothing appears urgent right now."},
        {"far deadline is urgent; one waiting without participants is silent",
         {item(SignalSource::gmail,
               [](Signal& s) {
                   s.deadlineDate = nyTime(2027, 6, 1, 9);
                   s.requiresResponse = true;
               })},
         "No meetings in the next 48 hours. Most attention is coming from email."},
        {"three DMs in one workspace",
         {item(SignalSource::slack, [](Signal& s) { s.isDM = true; }),
          item(SignalSource::slack, [](Signal& s) { s.isDM = true; }),
          item(SignalSource::slack, [](Signal& s) { s.isDM = true; })},
         "No meetings in the next 48 hours. 3 DMs waiting on Slack. Nothing appears urgent right "
         "now."},
        {"one waiting with a name",
         {item(SignalSource::notion,
               [](Signal& s) {
                   s.requiresResponse = true;
                   s.participants = {"Kim"};
               })},
         "No meetings in the next 48 hours. Nothing appears urgent right now. Kim is waiting on "
         "a reply."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brief(c.items), c.expected) << c.name;
}

TEST_F(MorningBriefTest, AccountBreakdownNamesEachAccountByItsServiceAndIsDroppedFirst)
{
    const auto times = [](int n, SignalSource source, const QString& account) {
        QList<FocusItem> out;
        for (int i = 0; i < n; ++i)
            out.append(inAccount(source, account));
        return out;
    };
    const QString noMeetings = "No meetings in the next 48 hours. ";
    const QString mostlyMail = "Most attention is coming from email. ";
    const QString calm = "Nothing appears urgent right now. ";
    const QList<FocusItem> taskAndMailAccounts = times(3, SignalSource::todoist, "Ada Lovelace") +
                                                 times(2, SignalSource::gmail, "ann@gmail.com") +
                                                 times(1, SignalSource::linear, "Engines.org");
    const struct
    {
        const char* name;
        QList<FocusItem> items;
        QString expected;
    } cases[] = {
        {"mail accounts",
         times(3, SignalSource::gmail, "ann@acme.io") +
             times(2, SignalSource::gmail, "ann@gmail.com") +
             times(1, SignalSource::gmail, "ann@orbit.example.org"),
         noMeetings + mostlyMail + calm +
             "3 items from Acme Gmail, 2 items from Personal Gmail, and 1 item from Orbit Gmail."},
        {"task accounts beside a mail account", taskAndMailAccounts,
         noMeetings + mostlyMail + calm +
             "3 items from Ada Lovelace Todoist, 2 items from Personal Gmail, and 1 item from "
             "Engines Linear."},
        {"an account without a name reads as its service",
         times(2, SignalSource::ticktick, "") + times(1, SignalSource::ticktick, "Primary"),
         noMeetings + calm + "2 items from TickTick and 1 item from Primary TickTick."},
        {"a group of several services is named by its first item",
         times(1, SignalSource::outlook, "kim@acme.io") +
             times(1, SignalSource::gmail, "kim@acme.io") +
             times(1, SignalSource::notion, "kim@orbit.io"),
         noMeetings + mostlyMail + calm +
             "2 items from Acme Outlook and 1 item from Orbit Notion."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brief(c.items).toStdString(), c.expected.toStdString()) << c.name;

    // Four sentences before it push it out.
    QList<FocusItem> crowded = taskAndMailAccounts;
    crowded.append(item(SignalSource::gmail, [](Signal& s) {
        s.requiresResponse = true;
        s.participants = {"Kim"};
    }));
    EXPECT_EQ(brief(crowded).toStdString(),
              (noMeetings + mostlyMail + calm + "Kim is waiting on a reply.").toStdString());
}

TEST(MorningBriefAccounts, LabelsAndGroups)
{
    using G = MorningBriefGenerator;
    EXPECT_EQ(G::accountLabel(std::nullopt, SignalSource::imap), "Email (IMAP)");
    EXPECT_EQ(G::accountLabel(QString(""), SignalSource::gmail), "Email");
    EXPECT_EQ(G::accountLabel(QString("Kim@GMAIL.com"), SignalSource::gmail), "Personal Gmail");
    EXPECT_EQ(G::accountLabel(QString("kim@acme.co.uk"), SignalSource::outlook), "Acme Outlook");
    EXPECT_EQ(G::accountLabel(QString("Workspace.Example"), SignalSource::slack), "Workspace Slack")
        << "no @: the whole text, not lower-cased";
    EXPECT_EQ(G::accountLabel(QString("kim@"), SignalSource::gmail), " Gmail");
    EXPECT_EQ(G::consumerMailDomains().size(), 16);

    const QList<FocusItem> oneAccount{inAccount(SignalSource::gmail, "a@x.io"),
                                      item(SignalSource::gmail)};
    EXPECT_FALSE(G::itemsByAccount(oneAccount));
    const QList<FocusItem> two{inAccount(SignalSource::gmail, "a@x.io"),
                               inAccount(SignalSource::gmail, "b@y.io"), item(SignalSource::gmail),
                               inAccount(SignalSource::gmail, "a@x.io")};
    const auto groups = G::itemsByAccount(two);
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->value("Unknown").size(), 1);
    EXPECT_EQ(groups->value("a@x.io").size(), 2);
    EXPECT_EQ(G::accountsByItemCount(two), (QStringList{"a@x.io", "b@y.io"}));
}
