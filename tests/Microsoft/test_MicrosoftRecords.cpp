// Graph replies and connection rows: the date rule, required and optional fields, and the
// instant of an event's start.
#include "GraphDate.h"
#include "GraphReply.h"
#include "Json.h"
#include "MSCalendarEvent.h"
#include "MSTeamsChat.h"
#include "MicrosoftAccount.h"
#include "OutlookMessage.h"

#include <gtest/gtest.h>

using namespace ovra;

namespace {

QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

QList<OutlookMessage> messages(const QByteArray& body)
{
    return graphReply::decodeValueList<OutlookMessage>(body, &OutlookMessage::fromJson);
}

QByteArray messageReply(const QString& received)
{
    return QStringLiteral(R"({"value":[{"id":"m1","receivedDateTime":"%1"}]})")
        .arg(received)
        .toUtf8();
}

QString decodeFailure(const QByteArray& body)
{
    try {
        messages(body);
    } catch (const DecodeError& e) {
        return e.message;
    }
    return {};
}

} // namespace

TEST(GraphDateRule, ReadsEveryDocumentedFormAndRejectsTheRest)
{
    struct Case
    {
        const char* name;
        QString text;
        std::optional<QDateTime> expected;
    };
    const QList<Case> cases{
        {"fraction and Z", "2024-01-15T10:30:00.123Z", utcAt(2024, 1, 15, 10, 30, 0, 123)},
        {"whole seconds and Z", "2024-01-15T10:30:00Z", utcAt(2024, 1, 15, 10, 30)},
        {"offset", "2024-01-15T12:30:00+02:00", utcAt(2024, 1, 15, 10, 30)},
        {"fraction and negative offset", "2024-01-15T05:30:00.5-05:00",
         utcAt(2024, 1, 15, 10, 30, 0, 500)},
        {"date only is midnight UTC", "2024-01-15", utcAt(2024, 1, 15, 0, 0)},
        {"seven digits without zone is UTC", "2024-01-15T10:30:00.0000000",
         utcAt(2024, 1, 15, 10, 30)},
        {"day first", "15/01/2024", std::nullopt},
        {"no zone, no fraction", "2024-01-15T10:30:00", std::nullopt},
        {"impossible day", "2024-02-30T10:30:00Z", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphDate::parse(c.text), c.expected) << c.name;
}

TEST(GraphReplies, AnUnreadableDateFailsTheWholeReplyWithItsText)
{
    EXPECT_EQ(decodeFailure(messageReply(QStringLiteral("15/01/2024"))),
              QStringLiteral("Cannot decode date: 15/01/2024"));
    // Both forms in one reply, in either order.
    const auto list = messages(R"({"value":[{"id":"a","receivedDateTime":"2024-01-15T10:30:00Z"},
        {"id":"b","receivedDateTime":"2024-01-15T10:30:00.123Z"}]})");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].receivedDateTime, utcAt(2024, 1, 15, 10, 30, 0, 123));
}

TEST(GraphReplies, EnvelopeAndRequiredFields)
{
    EXPECT_TRUE(messages(R"({"value":[]})").isEmpty());
    EXPECT_FALSE(decodeFailure(R"({})").isEmpty());
    EXPECT_FALSE(decodeFailure(R"({"value":null})").isEmpty());
    EXPECT_FALSE(decodeFailure(R"({"value":[{"id":"m1"}]})").isEmpty()) << "no receivedDateTime";
    EXPECT_FALSE(decodeFailure(R"({"value":[{"id":"m1","receivedDateTime":"2024-01-15",
        "isRead":"no"}]})")
                     .isEmpty())
        << "mistyped optional";

    const auto events = [](const QByteArray& body) {
        return graphReply::decodeValueList<MSCalendarEvent>(body, &MSCalendarEvent::fromJson);
    };
    EXPECT_THROW(
        events(R"({"value":[{"id":"e","start":{"dateTime":"2024-01-15T10:00:00.0000000"}}]})"),
        DecodeError)
        << "no end";
    EXPECT_THROW(events(R"({"value":[{"id":"e","start":{"timeZone":"UTC"},
        "end":{"dateTime":"2024-01-15T10:00:00.0000000"}}]})"),
                 DecodeError)
        << "start without dateTime";

    const auto chats = [](const QByteArray& body) {
        return graphReply::decodeValueList<MSTeamsChat>(body, &MSTeamsChat::fromJson);
    };
    EXPECT_THROW(chats(R"({"value":[{"topic":"x"}]})"), DecodeError) << "chat without id";
    const auto read = chats(R"({"value":[{"id":"c1","lastMessagePreview":{
        "createdDateTime":"2024-01-15T10:30:00Z","from":{"user":null}}}]})");
    ASSERT_EQ(read.size(), 1);
    EXPECT_FALSE(read[0].chatType);
    EXPECT_FALSE(read[0].lastMessagePreview->from->user);
}

TEST(DateTimeTimeZoneDate, ZoneRules)
{
    const QTimeZone berlin("Europe/Berlin");
    const auto at = [&](const char* dateTime, std::optional<QString> zone) {
        return DateTimeTimeZone{QString::fromLatin1(dateTime), std::move(zone)}.date(berlin);
    };
    EXPECT_EQ(at("2024-01-15T10:00:00.0000000", QStringLiteral("UTC")), utcAt(2024, 1, 15, 10, 0));
    EXPECT_EQ(at("2024-07-15T10:00:00.0000000", QStringLiteral("America/New_York")),
              utcAt(2024, 7, 15, 14, 0));
    // An unknown zone name, or none, means the machine's zone (Berlin: +01:00 in January).
    EXPECT_EQ(at("2024-01-15T10:00:00.0000000", QStringLiteral("Mars/Olympus")),
              utcAt(2024, 1, 15, 9, 0));
    EXPECT_EQ(at("2024-01-15T10:00:00.0000000", std::nullopt), utcAt(2024, 1, 15, 9, 0));
    // A designator of its own wins over the zone.
    EXPECT_EQ(at("2024-01-15T10:00:00Z", QStringLiteral("Asia/Tokyo")), utcAt(2024, 1, 15, 10, 0));
    EXPECT_EQ(at("2024-01-15", QStringLiteral("UTC")), std::nullopt);
}

TEST(MicrosoftAccountRow, DefaultsAndStrictness)
{
    const QJsonObject row{{"id", "0b2c6a4e-6a55-4d3e-9a55-4d3e9a554d3e"},
                          {"user_id", "1c2c6a4e-6a55-4d3e-9a55-4d3e9a554d3e"},
                          {"microsoft_user_id", "ms-1"},
                          {"microsoft_user_email", QJsonValue::Null},
                          {"metadata", QJsonValue::Null},
                          {"created_at", "2025-03-01T09:30:00.123456+00:00"},
                          {"updated_at", "2025-03-01T09:30:00Z"}};
    const MicrosoftAccount account = MicrosoftAccount::fromJson(row);
    EXPECT_FALSE(account.serviceUserEmail);
    EXPECT_EQ(account.enabledServices(), (QStringList{"outlook", "teams"}));
    QJsonObject onlyTeams = row;
    onlyTeams["metadata"] = QJsonObject{{"job_title", "Chef"}};
    EXPECT_EQ(MicrosoftAccount::fromJson(onlyTeams).enabledServices(),
              (QStringList{"outlook", "teams"}))
        << "metadata without a list";
    onlyTeams["metadata"] = QJsonObject{{"enabled_services", QJsonArray{"teams"}}};
    EXPECT_EQ(MicrosoftAccount::fromJson(onlyTeams).enabledServices(), QStringList{"teams"});

    QJsonObject missing = row;
    missing.remove("microsoft_user_id");
    EXPECT_THROW(MicrosoftAccount::fromJson(missing), DecodeError);
    MicrosoftAccount synced = account;
    synced.lastSyncAt = utcAt(2025, 3, 2, 8, 0);
    EXPECT_NE(synced, account);
}
