// TickTick's records as the Open API sends them: what fails a reply and what is left out, the
// text a task shows, its date forms, and the day an all-day task is due on.
#include "Json.h"
#include "TickTickFixtures.h"
#include "TickTickTask.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

TEST(TickTickRecords, TasksDecodeStrictlyAndTheirOptionalPartsLeniently)
{
    struct Case
    {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool decodes;
    };
    const Case cases[] = {
        {"no priority", [](QJsonObject& t) { t.remove("priority"); }, false},
        {"no status", [](QJsonObject& t) { t.remove("status"); }, false},
        {"priority as text", [](QJsonObject& t) { t["priority"] = "5"; }, false},
        {"a tag that is no text", [](QJsonObject& t) { t["tags"] = QJsonArray{1}; }, false},
        {"items and tags null",
         [](QJsonObject& t) {
             t["items"] = QJsonValue::Null;
             t["tags"] = QJsonValue::Null;
         },
         true},
        {"a checklist item without id",
         [](QJsonObject& t) {
             t["items"] = QJsonArray{QJsonObject{{"title", "Milk"}, {"status", 1}}};
         },
         true},
        {"a checklist item without status",
         [](QJsonObject& t) {
             t["items"] = QJsonArray{QJsonObject{{"title", "Milk"}}};
         },
         false},
    };
    for (const Case& c : cases) {
        QJsonObject task = tickTickTask("t1", "p1", "Shop");
        c.change(task);
        const QJsonObject reply{{"tasks", QJsonArray{tickTickTask("t0", "p1", "Fine"), task}}};
        if (!c.decodes) {
            // One bad task fails the whole reply.
            EXPECT_THROW(TickTickTask::listFromProjectData(reply), DecodeError) << c.name;
            continue;
        }
        const QList<TickTickTask> tasks = TickTickTask::listFromProjectData(reply);
        ASSERT_EQ(tasks.size(), 2) << c.name;
        EXPECT_FALSE(tasks.at(1).tags) << c.name;
        if (tasks.at(1).items) {
            ASSERT_EQ(tasks.at(1).items->size(), 1) << c.name;
            EXPECT_FALSE(tasks.at(1).items->at(0).id) << c.name;
            EXPECT_EQ(tasks.at(1).items->at(0).status, 1) << c.name;
        }
    }
    EXPECT_TRUE(TickTickTask::listFromProjectData({{"project", QJsonObject{}}}).isEmpty());
    EXPECT_TRUE(TickTickTask::listFromProjectData({{"tasks", QJsonValue::Null}}).isEmpty());
}

TEST(TickTickRecords, EffectiveContentIsTheFirstTextThatIsNotEmpty)
{
    struct Case
    {
        QJsonValue content;
        QJsonValue desc;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"", "Notes only", QStringLiteral("Notes only")},
        {"Call first", "Notes", QStringLiteral("Call first")},
        {QJsonValue::Undefined, "Notes", QStringLiteral("Notes")},
        {"", "", std::nullopt},
        {QJsonValue::Null, QJsonValue::Undefined, std::nullopt},
        {"  ", "Notes", QStringLiteral("  ")},
    };
    for (const Case& c : cases) {
        QJsonObject task = tickTickTask("t1", "p1", "x");
        task.remove("content");
        if (!c.content.isUndefined())
            task["content"] = c.content;
        if (!c.desc.isUndefined())
            task["desc"] = c.desc;
        EXPECT_EQ(TickTickTask::fromJson(task).effectiveContent(), c.expected)
            << c.content.toString().toStdString() << "/" << c.desc.toString().toStdString();
    }
}

TEST(TickTickRecords, DatesAndTheDayAnAllDayTaskIsDueOn)
{
    const QTimeZone berlin("Europe/Berlin");
    struct Case
    {
        const char* name;
        QString dueDate;
        std::optional<bool> isAllDay;
        QJsonValue timeZone;
        const char* expectedUtc; // empty: none
    };
    const Case cases[] = {
        {"fraction and offset without colon", "2024-05-02T15:00:00.000+0000", false, "Asia/Tokyo",
         "2024-05-02T15:00:00.000Z"},
        {"no fraction, offset without colon", "2019-11-13T03:00:00+0000", std::nullopt,
         QJsonValue::Undefined, "2019-11-13T03:00:00.000Z"},
        {"offset with colon", "2019-11-13T03:00:00+01:00", false, QJsonValue::Undefined,
         "2019-11-13T02:00:00.000Z"},
        {"Z", "2024-05-02T09:30:00Z", false, QJsonValue::Undefined, "2024-05-02T09:30:00.000Z"},
        {"a bare day starts on the user's calendar", "2024-03-05", std::nullopt,
         QJsonValue::Undefined, "2024-03-04T23:00:00.000Z"},
        {"an empty text", "", std::nullopt, QJsonValue::Undefined, ""},
        {"a word", "tomorrow", true, "Asia/Tokyo", ""},
        {"all day in Tokyo is its own day in Berlin", "2024-05-02T15:00:00.000+0000", true,
         "Asia/Tokyo", "2024-05-02T22:00:00.000Z"},
        {"all day in Los Angeles", "2024-05-03T07:00:00.000+0000", true, "America/Los_Angeles",
         "2024-05-02T22:00:00.000Z"},
        {"all day as a bare day, whatever the task's zone", "2024-05-03", true,
         "America/Los_Angeles", "2024-05-02T22:00:00.000Z"},
        {"all day without a zone: the user's day", "2024-05-02T23:00:00.000+0000", true,
         QJsonValue::Undefined, "2024-05-02T22:00:00.000Z"},
        {"all day with an empty zone: the user's day", "2024-05-02T23:00:00.000+0000", true, "",
         "2024-05-02T22:00:00.000Z"},
        {"all day with an unknown zone: the user's day", "2024-05-02T23:00:00.000+0000", true,
         "Mars/Olympus", "2024-05-02T22:00:00.000Z"},
    };
    for (const Case& c : cases) {
        QJsonObject task = tickTickTask("t1", "p1", "x");
        task.remove("timeZone");
        task["dueDate"] = c.dueDate;
        if (c.isAllDay)
            task["isAllDay"] = *c.isAllDay;
        if (!c.timeZone.isUndefined())
            task["timeZone"] = c.timeZone;
        const std::optional<QDateTime> due = TickTickTask::fromJson(task).dueMoment(berlin);
        if (QByteArray(c.expectedUtc).isEmpty()) {
            EXPECT_FALSE(due) << c.name;
            continue;
        }
        ASSERT_TRUE(due) << c.name;
        EXPECT_EQ(due->toUTC().toString(Qt::ISODateWithMs).toStdString(), c.expectedUtc) << c.name;
    }
}
