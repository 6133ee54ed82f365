// The Notion reply records and the page look-ups: the column-name tables, null tolerance, the
// time-stamp rule, and due dates without a time as the user's calendar day.
#include "Json.h"
#include "NotionDatabase.h"
#include "NotionFixtures.h"
#include "NotionPage.h"
#include "NotionWorkspace.h"
#include "NotionWorkspaceSettingsManager.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

NotionPage pageWith(const QJsonObject& properties)
{
    return NotionPage::fromJson(page(notionId(1), properties));
}

const QTimeZone kBerlin("Europe/Berlin");

} // namespace

TEST(NotionRecords, LookUpsTryTheColumnNamesInOrder)
{
    const QJsonObject none{{"Tags", QJsonObject{{"type", "multi_select"}}}};
    // An empty "Name" still wins; another title column is the fallback; none is "Untitled".
    EXPECT_EQ(pageWith({{"Name", titleProperty("")}, {"Other", titleProperty("x")}}).title(), "");
    EXPECT_EQ(pageWith({{"Headline", titleProperty("Ship it")}}).title(), "Ship it");
    EXPECT_EQ(pageWith(none).title(), "Untitled");

    const NotionPage status =
        pageWith({{"Status", QJsonObject{{"type", "select"},
                                         {"status", QJsonValue()},
                                         {"select", QJsonObject{{"name", "Doing"}}}}},
                  {"state", statusProperty("Later")}});
    EXPECT_EQ(status.status(), "Doing");
    EXPECT_EQ(pageWith({{"Status", QJsonObject{{"type", "status"}, {"status", QJsonValue()}}},
                        {"state", statusProperty("Later")}})
                  .status(),
              "Later");

    // An empty "Assignee" is skipped by the assignee but decides the ids and names.
    const NotionPage people =
        pageWith({{"Assignee", peopleProperty({})},
                  {"Owner", peopleProperty({person("p1"), person("p2", "Bo")})}});
    EXPECT_EQ(people.assignee(), "p1");
    EXPECT_TRUE(people.assigneeIds().isEmpty());
    const NotionPage named =
        pageWith({{"Owner", peopleProperty({person("p1"), person("p2", "Bo")})}});
    EXPECT_EQ(named.assigneeIds(), QStringList({"p1", "p2"}));
    EXPECT_EQ(named.assigneeNames(), QStringList({"Bo"}));
}

TEST(NotionRecords, ADueDayIsTheUsersCalendarDay)
{
    const NotionPage due =
        pageWith({{"Due", dateProperty("not a date")}, {"Deadline", dateProperty("2024-03-30")}});
    // Midnight in Berlin, not midnight UTC (which is 01:00 there, or the day before in the west).
    EXPECT_EQ(due.dueDate(kBerlin), QDateTime(QDate(2024, 3, 30), QTime(0, 0), kBerlin).toUTC());
    EXPECT_EQ(pageWith({{"Date", dateProperty("2024-03-30T09:15:00.000+02:00")}}).dueDate(kBerlin),
              QDateTime(QDate(2024, 3, 30), QTime(7, 15), QTimeZone::utc()));
    EXPECT_FALSE(pageWith({{"Due", QJsonObject{{"type", "date"}, {"date", QJsonValue()}}}})
                     .dueDate(kBerlin));
}

TEST(NotionRecords, TimeStampsTakeThreeFormsAndNothingElse)
{
    QJsonObject p = page(notionId(1), {});
    for (const char* text : {"2024-03-29T10:00:00.123Z", "2024-03-29T10:00:00Z", "2024-03-29"}) {
        p.insert("created_time", text);
        EXPECT_TRUE(NotionPage::fromJson(p).createdTime) << text;
    }
    EXPECT_EQ(NotionPage::fromJson(p).createdTime,
              QDateTime(QDate(2024, 3, 29), QTime(0, 0), QTimeZone::utc()));
    p.insert("created_time", "29/03/2024");
    try {
        NotionPage::fromJson(p);
        FAIL() << "an unknown time stamp fails the record";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.message, "Cannot decode date: 29/03/2024");
    }
    QJsonObject noId = page(notionId(1), {});
    noId.remove("id");
    EXPECT_THROW(NotionPage::fromJson(noId), DecodeError);
}

TEST(NotionRecords, WorkspaceRowsToleratePartsThatAreNull)
{
    const QJsonObject row{{"id", "11111111-2222-4333-8444-555555555555"},
                          {"user_id", "21111111-2222-4333-8444-555555555555"},
                          {"notion_workspace_id", "ws-1"},
                          {"notion_workspace_name", QJsonValue()},
                          {"owner", QJsonObject{{"type", "user"}, {"user", QJsonValue()}}},
                          {"metadata", QJsonValue()},
                          {"access_token", "kept out"},
                          {"created_at", "2024-03-01T09:00:00.123456+00:00"},
                          {"updated_at", "2024-03-01T09:00:00+00:00"}};
    const NotionWorkspace w = NotionWorkspace::fromJson(row);
    EXPECT_EQ(w.label(), "ws-1");
    ASSERT_TRUE(w.owner);
    EXPECT_FALSE(w.owner->user);
    QJsonObject broken = row;
    broken.insert("user_id", "not-a-uuid");
    EXPECT_THROW(NotionWorkspace::fromJson(broken), DecodeError);
}

TEST(NotionRecords, SettingsStoreKeepsEachWorkspaceApartAndFallsBackToTheDefaults)
{
    UserDefaults defaults(QStringLiteral(":memory:"));
    NotionWorkspaceSettingsManager store(defaults);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    EXPECT_EQ(store.settings(a), NotionWorkspaceSettings{});
    EXPECT_FALSE(defaults.contains(NotionWorkspaceSettingsManager::key(a)));

    store.save({false, true, false, true}, a);
    EXPECT_EQ(store.settings(a), (NotionWorkspaceSettings{false, true, false, true}));
    EXPECT_EQ(store.settings(b), NotionWorkspaceSettings{});
    EXPECT_EQ(NotionWorkspaceSettingsManager::key(a),
              "notionWorkspaceSettings_" + json::uuidString(a));

    const struct
    {
        const char* name;
        QByteArray stored;
        NotionWorkspaceSettings expected;
    } cases[] = {
        {"a key missing",
         R"({"showAssignedToMe":false,"showUnassigned":true,"showWithDueDate":false})",
         {}},
        {"a number for a switch",
         R"({"showAssignedToMe":0,"showUnassigned":true,"showWithDueDate":false,"showCompleted":true})",
         {}},
        {"an extra key",
         R"({"showAssignedToMe":false,"showUnassigned":true,"showWithDueDate":false,"showCompleted":true,"x":1})",
         {false, true, false, true}},
    };
    for (const auto& c : cases) {
        defaults.setData(NotionWorkspaceSettingsManager::key(b), c.stored);
        EXPECT_EQ(store.settings(b), c.expected) << c.name;
    }
}
