// Todoist's records: connection rows, the per-account switches in the user defaults, tasks and
// projects as REST v2 sends them, and due moments read on the user's calendar.
#include "Json.h"
#include "TodoistAccount.h"
#include "TodoistAccountSettingsManager.h"
#include "TodoistFixtures.h"
#include "TodoistProject.h"
#include "TodoistTask.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

QJsonObject row()
{
    return {{"id", "6f1c1c9e-8e2a-4a55-9d8f-2b1c3d4e5f60"},
            {"user_id", "0a6b7c8d-1e2f-4a3b-8c4d-5e6f7a8b9c0d"},
            {"todoist_user_id", "2671355"},
            {"todoist_user_name", QJsonValue::Null},
            {"todoist_user_email", "ada@example.com"},
            {"token_type", QJsonValue::Null},
            {"scope", QJsonValue::Null},
            {"access_token", "never-kept"},
            {"created_at", "2024-05-01T10:00:00.000Z"},
            {"updated_at", "2024-05-01T10:00:00+00:00"}};
}

} // namespace

TEST(TodoistRecords, ConnectionRowsDecodeStrictly)
{
    const TodoistAccount a = TodoistAccount::fromJson(row());
    EXPECT_EQ(a.serviceUserId, "2671355");
    EXPECT_FALSE(a.serviceUserName);
    EXPECT_FALSE(a.lastSyncAt);
    EXPECT_EQ(a.label(), "ada@example.com");
    QJsonObject lower = row();
    lower["id"] = "6F1C1C9E-8E2A-4A55-9D8F-2B1C3D4E5F60";
    EXPECT_EQ(TodoistAccount::fromJson(lower), a);
    QJsonObject synced = row();
    synced["last_sync_at"] = "2024-05-02T10:00:00Z";
    EXPECT_NE(TodoistAccount::fromJson(synced), a);
    for (const char* key : {"todoist_user_id", "created_at", "id"}) {
        QJsonObject broken = row();
        broken.remove(key);
        EXPECT_THROW(TodoistAccount::fromJson(broken), DecodeError) << key;
    }
}

TEST(TodoistRecords, SwitchesAreKeptPerAccountAndADamagedEntryReadsAsTheDefaults)
{
    UserDefaults defaults(QStringLiteral(":memory:"));
    TodoistAccountSettingsManager store(defaults);
    const QUuid work = QUuid::createUuid();
    const QUuid home = QUuid::createUuid();
    EXPECT_EQ(store.settings(work), (TodoistAccountSettings{true, true, false, false}));

    store.save({false, true, true, true}, work);
    EXPECT_EQ(store.settings(work), (TodoistAccountSettings{false, true, true, true}));
    EXPECT_EQ(store.settings(home), TodoistAccountSettings{});
    EXPECT_EQ(
        defaults.data(TodoistAccountSettingsManager::key(work)).value_or(QByteArray()),
        R"({"showAllTasks":true,"showCompleted":true,"showDueToday":false,"showHighPriority":true})");

    // Not a merge: a missing key gives every default back.
    defaults.setData(TodoistAccountSettingsManager::key(work),
                     R"({"showDueToday":false,"showHighPriority":true,"showAllTasks":true})");
    EXPECT_EQ(store.settings(work), TodoistAccountSettings{});
    defaults.setData(TodoistAccountSettingsManager::key(work), "not json");
    EXPECT_EQ(store.settings(work), TodoistAccountSettings{});
}

TEST(TodoistRecords, TasksAndProjectsDecodeAsTodoistSendsThem)
{
    const TodoistTask task = TodoistTask::fromJson(todoistTask("7025", "Pay rent", 4));
    EXPECT_EQ(task.content, "Pay rent");
    EXPECT_EQ(task.priority, 4);
    EXPECT_FALSE(task.due);
    EXPECT_FALSE(task.dueDate(QTimeZone::utc()));
    for (const char* key : {"labels", "url", "created_at", "priority", "is_completed"}) {
        QJsonObject broken = todoistTask("1", "x");
        broken.remove(key);
        EXPECT_THROW(TodoistTask::fromJson(broken), DecodeError) << key;
    }
    QJsonObject due = todoistDue("2024-05-01");
    due.remove("is_recurring");
    EXPECT_THROW(TodoistTask::fromJson(todoistTask("1", "x", 1, due)), DecodeError);

    QJsonObject project = todoistProject("22", "Home");
    project.insert("section_id", "ignored");
    EXPECT_EQ(TodoistProject::fromJson(project).name, "Home");
    EXPECT_FALSE(TodoistProject::fromJson(project).parentId);
    project.remove("is_team_inbox");
    EXPECT_THROW(TodoistProject::fromJson(project), DecodeError);
}

TEST(TodoistRecords, TasksAndProjectsEncodeUnderTheirKeysWithoutNulls)
{
    const auto withoutNulls = [](QJsonObject o) {
        for (const QString& key : o.keys()) {
            if (o.value(key).isNull())
                o.remove(key);
        }
        return o;
    };
    const QJsonObject due = todoistDue("2024-05-01", "2024-05-01T09:30:00Z", true);
    QJsonObject task = todoistTask("7025", "Pay rent", 4, due);
    task["description"] = QJsonValue::Null;
    task["labels"] = QJsonArray{"home", "money"};
    QJsonObject expected = withoutNulls(task);
    expected["due"] = withoutNulls(due);
    const TodoistTask decoded = TodoistTask::fromJson(task);
    EXPECT_EQ(decoded.toJson(), expected);
    EXPECT_EQ(TodoistTask::fromJson(decoded.toJson()), decoded);

    const TodoistProject project = TodoistProject::fromJson(todoistProject("22", "Home"));
    EXPECT_EQ(project.toJson(), withoutNulls(todoistProject("22", "Home")));
    EXPECT_EQ(TodoistProject::fromJson(project.toJson()), project);
}

TEST(TodoistRecords, DueMomentsAreReadOnTheUsersCalendar)
{
    struct Case
    {
        const char* name;
        QJsonValue date;
        QJsonValue datetime;
        const char* zone;
        const char* expectedUtc; // empty: none
    };
    const Case cases[] = {
        {"day is local midnight west", "2024-05-01", QJsonValue::Null, "America/Los_Angeles",
         "2024-05-01T07:00:00.000Z"},
        {"day is local midnight east", "2024-05-01", QJsonValue::Null, "Asia/Tokyo",
         "2024-04-30T15:00:00.000Z"},
        {"time with Z wins over the day", "2024-05-01", "2024-05-01T09:30:00Z", "Asia/Tokyo",
         "2024-05-01T09:30:00.000Z"},
        {"fraction", "2024-05-01", "2024-05-01T09:30:00.250Z", "America/Los_Angeles",
         "2024-05-01T09:30:00.250Z"},
        {"offset", "2024-05-01", "2024-05-01T09:30:00+02:00", "America/Los_Angeles",
         "2024-05-01T07:30:00.000Z"},
        {"floating time is local west", "2024-05-01", "2024-05-01T09:30:00", "America/Los_Angeles",
         "2024-05-01T16:30:00.000Z"},
        {"floating time is local east", "2024-05-01", "2024-05-01T09:30:00", "Asia/Tokyo",
         "2024-05-01T00:30:00.000Z"},
        {"unreadable time gives none", "2024-05-01", "soon", "Asia/Tokyo", ""},
        {"unreadable day gives none", "May 1", QJsonValue::Null, "Asia/Tokyo", ""},
    };
    for (const Case& c : cases) {
        QJsonObject due = todoistDue(QString(), c.datetime);
        due["date"] = c.date;
        const TodoistTask task = TodoistTask::fromJson(todoistTask("1", "x", 1, due));
        const auto moment = task.dueDate(QTimeZone(c.zone));
        if (QByteArray(c.expectedUtc).isEmpty()) {
            EXPECT_FALSE(moment) << c.name;
            continue;
        }
        ASSERT_TRUE(moment) << c.name;
        EXPECT_EQ(moment->toUTC().toString(Qt::ISODateWithMs), c.expectedUtc) << c.name;
    }
}
