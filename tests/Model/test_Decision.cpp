#include "Clock.h"
#include "Decision.h"
#include "Json.h"
#include "SnoozePreset.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

Decision snoozed()
{
    Decision d;
    d.id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    d.key = {SignalSource::gmail, QStringLiteral("acc"), QStringLiteral("thr"), std::nullopt};
    d.type = DecisionType::snoozed;
    d.timestamp =
        QDateTime::fromString(QStringLiteral("2025-03-14T09:30:05.5Z"), Qt::ISODateWithMs);
    d.snoozeUntil = d.timestamp.addSecs(3600);
    d.reminderId = QStringLiteral("r-1");
    d.signalTitle = QStringLiteral("Numbers");
    d.signalSnippet = QStringLiteral("Q1 draft");
    d.participants = {QStringLiteral("ann@example.com")};
    return d;
}

} // namespace

TEST(Decision, JsonRoundTrip)
{
    const Decision d = snoozed();
    const QJsonObject o = d.toJson();
    EXPECT_EQ(o.value(QStringLiteral("id")).toString(),
              QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(o.value(QStringLiteral("type")).toString(), QStringLiteral("snoozed"));
    const Decision back = Decision::fromJson(json::parseObject(QJsonDocument(o).toJson()));
    EXPECT_EQ(back.id, d.id);
    EXPECT_EQ(back.key, d.key);
    EXPECT_EQ(back.type, d.type);
    EXPECT_EQ(back.timestamp, d.timestamp);
    EXPECT_EQ(back.snoozeUntil, d.snoozeUntil);
    EXPECT_EQ(back.reminderId, d.reminderId);
    EXPECT_EQ(back.signalTitle, d.signalTitle);
    EXPECT_EQ(back.signalSnippet, d.signalSnippet);
    EXPECT_EQ(back.participants, d.participants);
}

TEST(Decision, StrictDecoding)
{
    QJsonObject minimal = snoozed().toJson();
    for (const char* key : {"snoozeUntil", "reminderId", "signalSnippet"})
        minimal.remove(QLatin1String(key));
    const Decision d = Decision::fromJson(minimal);
    EXPECT_FALSE(d.snoozeUntil || d.reminderId || d.signalSnippet);

    struct Case
    {
        const char* key;
        QJsonValue value; // undefined removes the key
    };
    const Case failing[] = {
        {"participants", QJsonValue::Undefined},    {"participants", QJsonValue::Null},
        {"signalTitle", QJsonValue::Undefined},     {"id", QStringLiteral("not-a-uuid")},
        {"type", QStringLiteral("Done")},           {"type", QStringLiteral("snooze")},
        {"timestamp", QStringLiteral("yesterday")},
    };
    for (const Case& c : failing) {
        QJsonObject o = minimal;
        if (c.value.isUndefined())
            o.remove(QLatin1String(c.key));
        else
            o.insert(QLatin1String(c.key), c.value);
        EXPECT_THROW(Decision::fromJson(o), DecodeError) << c.key;
    }
    EXPECT_FALSE(decisionTypeFromRawValue(QStringLiteral("Done")));
    EXPECT_EQ(decisionTypeFromRawValue(QStringLiteral("reopened")), DecisionType::reopened);
}

TEST(SnoozePreset, RawValues)
{
    ASSERT_EQ(allSnoozePresets().size(), 5);
    for (SnoozePreset p : allSnoozePresets())
        EXPECT_EQ(snoozePresetFromRawValue(rawValue(p)), p);
    EXPECT_EQ(rawValue(SnoozePreset::laterToday), QStringLiteral("Later today"));
    EXPECT_EQ(rawValue(SnoozePreset::oneHour), QStringLiteral("1 hour"));
}

// Each row: zone, local "now", preset, expected local wake-up. Rows around daylight-saving
// changes pin that calendar steps keep the wall time and absolute steps keep the duration.
TEST(SnoozePreset, WakeUpTimesAreCalendarAwareAndNeverPast)
{
    struct Case
    {
        const char* name;
        const char* zone;
        const char* now;
        SnoozePreset preset;
        const char* expected;
    };
    const Case cases[] = {
        {"later today before five", "Europe/Berlin", "2025-03-14T16:59:30",
         SnoozePreset::laterToday, "2025-03-14T17:00:00"},
        {"later today at five", "Europe/Berlin", "2025-03-14T17:00:00", SnoozePreset::laterToday,
         "2025-03-14T20:00:00"},
        {"later today at eight is tomorrow", "Europe/Berlin", "2025-03-14T20:00:00",
         SnoozePreset::laterToday, "2025-03-15T09:00:00"},
        {"later today late evening is tomorrow", "Europe/Berlin", "2025-03-14T21:15:00",
         SnoozePreset::laterToday, "2025-03-15T09:00:00"},
        {"later today before fall-back night", "Europe/Berlin", "2026-10-24T23:30:00",
         SnoozePreset::laterToday, "2026-10-25T09:00:00"},
        {"later today before spring-forward night", "America/New_York", "2026-03-07T22:00:00",
         SnoozePreset::laterToday, "2026-03-08T09:00:00"},
        {"tomorrow after midnight", "Europe/Berlin", "2025-03-14T00:30:00", SnoozePreset::tomorrow,
         "2025-03-15T09:00:00"},
        {"tomorrow into a 25-hour day", "Europe/Berlin", "2026-10-24T23:30:00",
         SnoozePreset::tomorrow, "2026-10-25T09:00:00"},
        {"next week same weekday and time", "Europe/Berlin", "2025-03-11T14:05:00",
         SnoozePreset::nextWeek, "2025-03-18T14:05:00"},
        {"next week across spring forward", "America/New_York", "2026-03-03T14:05:00",
         SnoozePreset::nextWeek, "2026-03-10T14:05:00"},
        {"one hour across the gap", "Europe/Berlin", "2026-03-29T01:30:00", SnoozePreset::oneHour,
         "2026-03-29T03:30:00"},
        {"three hours across fall back", "America/New_York", "2026-11-01T00:30:00",
         SnoozePreset::threeHours, "2026-11-01T02:30:00"},
    };
    for (const Case& c : cases) {
        const QTimeZone zone(c.zone);
        const QDateTime now(QDate::fromString(QString::fromLatin1(c.now).left(10), Qt::ISODate),
                            QTime::fromString(QString::fromLatin1(c.now).mid(11)), zone);
        const ManualClock clock(now, zone);
        const QDateTime wake = snoozeDate(c.preset, clock);
        const QDateTime local = wake.toTimeZone(zone);
        EXPECT_EQ(local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")),
                  QString::fromLatin1(c.expected))
            << c.name;
        EXPECT_GT(wake, now) << c.name;
    }
}
