// Calendar events: decoding the API's replies and turning events into signals.
#include "CalendarEvent.h"
#include "CalendarEventSignal.h"
#include "Clock.h"
#include "Json.h"

#include <gtest/gtest.h>

using namespace ovra;

namespace {

CalendarEvent eventFrom(const char* json)
{
    return CalendarEvent::fromJson(json::parseObject(QByteArray(json)));
}

const QString kAccount = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

} // namespace

TEST(CalendarEventRecords, decodesOnlyWhatIsThere)
{
    const EventListResponse page = EventListResponse::fromJson(R"({
        "nextPageToken": "next",
        "items": [
          {"id": "allday", "start": {"date": "2025-03-10"}, "end": {"date": "2025-03-11"},
           "attendees": [{"email": "me@x.org", "self": true, "organizer": true},
                         {"email": "only@x.org"}],
           "kind": "calendar#event", "summary": null},
          {"id": "bare"}
        ]})");
    ASSERT_TRUE(page.items);
    ASSERT_EQ(page.items->size(), 2);
    EXPECT_EQ(page.nextPageToken, QStringLiteral("next"));
    const CalendarEvent& allDay = page.items->at(0);
    ASSERT_TRUE(allDay.start && allDay.end);
    EXPECT_EQ(allDay.start->date, QStringLiteral("2025-03-10"));
    EXPECT_FALSE(allDay.start->dateTime);
    EXPECT_FALSE(allDay.end->dateTime);
    EXPECT_FALSE(allDay.summary);
    const EventAttendee& me = allDay.attendees->at(0);
    EXPECT_EQ(me.isSelf, true);
    EXPECT_EQ(me.organizer, true);
    const EventAttendee& other = allDay.attendees->at(1);
    EXPECT_EQ(other.email, QStringLiteral("only@x.org"));
    EXPECT_FALSE(other.displayName || other.responseStatus || other.organizer || other.isSelf);
    const CalendarEvent& bare = page.items->at(1);
    EXPECT_FALSE(bare.start || bare.end || bare.attendees || bare.organizer);

    EXPECT_FALSE(EventListResponse::fromJson("{}").items);
}

TEST(CalendarEventRecords, aBadEventFailsTheWholeReply)
{
    const char* bad[] = {
        R"({"items": [{"id": "a"}, {"summary": "no id"}]})",
        R"({"items": [{"id": 7}]})",
        R"({"items": [{"id": "a", "attendees": {"email": "x"}}]})",
        R"({"items": [{"id": "a", "start": {"dateTime": 5}}]})",
        R"([])",
        "not json",
    };
    for (const char* body : bad)
        EXPECT_THROW(EventListResponse::fromJson(body), DecodeError) << body;
}

TEST(CalendarEventSignal, mapsAnEventToItsSignal)
{
    const ManualClock clock(QDateTime(QDate(2025, 3, 9), QTime(12, 0), Qt::UTC),
                            QTimeZone("Europe/Berlin"));
    const Signal s = calendar::signalFromEvent(eventFrom(R"({
        "id": "abc123", "summary": "Planning", "description": "Agenda",
        "htmlLink": "https://calendar.example/event?eid=1",
        "start": {"dateTime": "2025-03-10T09:00:00+01:00"},
        "attendees": [{"email": "a@x.org"}, {"displayName": "B"}, {},
                      {"email": "me@x.org", "self": true, "responseStatus": "needsAction"}]})"),
                                               kAccount, clock);
    EXPECT_EQ(s.id(), QStringLiteral("calendar:") + kAccount + QStringLiteral(":primary:abc123"));
    EXPECT_FALSE(s.key.threadId);
    EXPECT_EQ(s.source, SignalSource::calendar);
    EXPECT_EQ(s.title, QStringLiteral("Planning"));
    EXPECT_EQ(s.snippet, QStringLiteral("Agenda"));
    const QDateTime eightUtc(QDate(2025, 3, 10), QTime(8, 0), Qt::UTC);
    EXPECT_EQ(s.timestamp, eightUtc);
    EXPECT_EQ(s.meetingDate, eightUtc);
    EXPECT_EQ(s.participants, (QStringList{QStringLiteral("a@x.org"), QStringLiteral("B"),
                                           QStringLiteral("me@x.org")}));
    EXPECT_TRUE(s.requiresResponse);
    EXPECT_EQ(s.url, QUrl(QStringLiteral("https://calendar.example/event?eid=1")));
    EXPECT_EQ(s.sourceId, QStringLiteral("abc123"));
    EXPECT_EQ(s.sourceThreadId, QStringLiteral("primary"));
    EXPECT_FALSE(s.accountId || s.accountEmail || s.deadlineDate || s.senderDomain);
    EXPECT_FALSE(s.isDM || s.isDirectMention || s.isBulk || s.isPromotional);
}

TEST(CalendarEventSignal, startTimes)
{
    // A zone with a daylight-saving change on 2025-03-30.
    const ManualClock clock(QDateTime(QDate(2025, 3, 29), QTime(12, 0), Qt::UTC),
                            QTimeZone("Europe/Berlin"));
    struct Case
    {
        const char* name;
        const char* start;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"utc", R"({"dateTime": "2025-03-10T09:00:00Z"})",
         QDateTime(QDate(2025, 3, 10), QTime(9, 0), Qt::UTC)},
        {"fractionOfASecond", R"({"dateTime": "2025-03-10T09:00:00.000Z"})",
         QDateTime(QDate(2025, 3, 10), QTime(9, 0), Qt::UTC)},
        {"allDayIsLocalMidnight", R"({"date": "2025-03-10"})",
         QDateTime(QDate(2025, 3, 9), QTime(23, 0), Qt::UTC)},
        {"allDayAfterTheClockChange", R"({"date": "2025-03-31"})",
         QDateTime(QDate(2025, 3, 30), QTime(22, 0), Qt::UTC)},
        {"unreadableDateTimeDoesNotFallBackToDate",
         R"({"dateTime": "tomorrow", "date": "2025-03-10"})", std::nullopt},
        {"unreadableDate", R"({"date": "10.03.2025"})", std::nullopt},
        {"neither", R"({"timeZone": "Europe/Berlin"})", std::nullopt},
    };
    for (const Case& c : cases) {
        const CalendarEvent event = eventFrom(
            QByteArray(R"({"id": "e", "start": )").append(c.start).append('}').constData());
        const Signal s = calendar::signalFromEvent(event, kAccount, clock);
        EXPECT_EQ(s.meetingDate, c.expected) << c.name;
        EXPECT_EQ(s.timestamp, c.expected.value_or(clock.now())) << c.name;
    }
}

TEST(CalendarEventSignal, defaultsAndTheOwnAnswer)
{
    const ManualClock clock(QDateTime(QDate(2025, 3, 9), QTime(12, 0), Qt::UTC), QTimeZone::utc());
    const Signal untitled = calendar::signalFromEvent(
        eventFrom(R"({"id": "x", "htmlLink": "not a url at all"})"), kAccount, clock);
    EXPECT_EQ(untitled.title, QStringLiteral("No Title"));
    EXPECT_FALSE(untitled.snippet);
    EXPECT_FALSE(untitled.url);
    EXPECT_FALSE(untitled.meetingDate);
    EXPECT_EQ(untitled.timestamp, clock.now());
    EXPECT_TRUE(untitled.participants.isEmpty());

    struct Case
    {
        const char* attendees;
        bool requiresResponse;
    };
    const Case cases[] = {
        {R"([{"self": true, "responseStatus": "accepted"}])", false},
        {R"([{"self": true, "responseStatus": "declined"}])", false},
        {R"([{"self": true, "responseStatus": "tentative"}])", false},
        {R"([{"email": "o@x.org", "responseStatus": "needsAction"}])", false},
        {R"([{"self": false, "responseStatus": "needsAction"}])", false},
        {R"([{"email": "o@x.org"}, {"self": true, "responseStatus": "needsAction"}])", true},
    };
    for (const Case& c : cases) {
        const CalendarEvent event = eventFrom(
            QByteArray(R"({"id": "e", "attendees": )").append(c.attendees).append('}').constData());
        EXPECT_EQ(calendar::signalFromEvent(event, kAccount, clock).requiresResponse,
                  c.requiresResponse)
            << c.attendees;
    }
}
