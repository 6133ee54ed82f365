#include "Json.h"
#include "JsonMap.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

QDateTime utcMs(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

template <typename F> QString decodeErrorPath(F f)
{
    try {
        f();
    } catch (const DecodeError& e) {
        return e.path;
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(Json, DatesAreSecondsSince2001WithTheFractionKept)
{
    const QDateTime reference = utcMs(978307200000);
    EXPECT_EQ(json::encodeDate(reference).toDouble(), 0.0);
    EXPECT_EQ(json::encodeDate(utcMs(978307200000 + 1500)).toDouble(), 1.5);
    EXPECT_EQ(json::encodeDate(utcMs(978307200000 - 250)).toDouble(), -0.25);

    const QDateTime t = utcMs(1772958896789); // 2026-03-08T08:34:56.789Z
    EXPECT_EQ(json::decodeDate(json::encodeDate(t)), t);
    EXPECT_EQ(json::decodeDate(QJsonValue(794651696.789)), t);
    // Values a peer wrote with finer precision land on the nearest millisecond.
    EXPECT_EQ(json::decodeDate(QJsonValue(794651696.7891234)), t);

    EXPECT_THROW(json::decodeDate(QJsonValue(QStringLiteral("794651696")), QStringLiteral("d")),
                 DecodeError);
    EXPECT_THROW(json::decodeDate(QJsonValue(1e300)), DecodeError);
}

TEST(Json, Iso8601IsUtcWithWholeSeconds)
{
    const QDateTime berlin(QDate(2026, 3, 8), QTime(9, 34, 56, 789), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(json::toIso8601(berlin), QStringLiteral("2026-03-08T08:34:56Z"));
    EXPECT_EQ(json::toIso8601(QDateTime()), QString());
}

TEST(Json, TimestampsAreReadLeniently)
{
    struct Case
    {
        const char* text;
        qint64 expectedMs; // -1: unreadable
    };
    const qint64 base = 1772958896000; // 2026-03-08T08:34:56Z
    const Case cases[] = {
        {"2026-03-08T08:34:56Z", base},
        {"2026-03-08T08:34:56.5Z", base + 500},
        {"2026-03-08T08:34:56.123456Z", base + 123},
        {"2026-03-08T08:34:56.123456789+00:00", base + 123},
        {"2026-03-08T09:34:56+01:00", base},
        {"2026-03-08T03:04:56.250-05:30", base + 250},
        {"2026-03-08 08:34:56+00", base},
        {"2026-03-08T09:34:56+0100", base},
        {"2026-03-08t08:34:56z", base},
        {"2026-03-08T08:34:56", -1},
        {"2026-03-08T08:34Z", -1},
        {"2026-03-08T08:34:56.Z", -1},
        {"2026-02-30T08:34:56Z", -1},
        {"2026-03-08T24:00:00Z", -1},
        {"2026-03-08T08:34:56+25:00", -1},
        {" 2026-03-08T08:34:56Z", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const auto got = json::parseTimestamp(QString::fromLatin1(c.text));
        if (c.expectedMs < 0) {
            EXPECT_FALSE(got) << c.text;
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(got->toMSecsSinceEpoch(), c.expectedMs) << c.text;
        }
    }
}

TEST(Json, DateOnlyIsReadByDigits)
{
    EXPECT_EQ(json::parseDateOnly(QStringLiteral("2026-02-03")), QDate(2026, 2, 3));
    EXPECT_EQ(json::parseDateOnly(QStringLiteral("2028-02-29")), QDate(2028, 2, 29));
    for (const char* bad : {"2026-2-3", "2026-02-30", "2027-02-29", "26-02-03", "2026/02/03",
                            "2026-02-03T00:00:00Z", "2026-13-01", "2026-00-10", "", "2026-02-03 "})
        EXPECT_FALSE(json::parseDateOnly(QString::fromLatin1(bad))) << bad;
    // Non-ASCII digits (Arabic-Indic) are not digits here.
    EXPECT_FALSE(json::parseDateOnly(QStringLiteral("٢٠٢٦-٠٢-٠٣")));
}

TEST(Json, UuidsAreWrittenUpperCaseAndReadInAnyCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c2d3e-4b5a-4c6d-8e7f-0123456789ab}"));
    EXPECT_EQ(json::uuidString(id), QStringLiteral("6F1C2D3E-4B5A-4C6D-8E7F-0123456789AB"));
    EXPECT_EQ(json::parseUuid(QStringLiteral("6f1c2d3e-4b5a-4c6d-8e7f-0123456789AB")), id);
    EXPECT_EQ(json::parseUuid(QStringLiteral("00000000-0000-0000-0000-000000000000")), QUuid());
    for (const char* bad : {"not-a-uuid", "", "6f1c2d3e4b5a4c6d8e7f0123456789ab",
                            "6f1c2d3e-4b5a-4c6d-8e7f-0123456789ag"})
        EXPECT_FALSE(json::parseUuid(QString::fromLatin1(bad))) << bad;
}

TEST(Json, RequiredKeysFailTheRecordAndNameTheKey)
{
    const QJsonObject o = json::parseObject(R"({"title":"Hi","count":3,"flag":true,"ratio":0.5,
        "nothing":null,"when":12.5,"id":"6f1c2d3e-4b5a-4c6d-8e7f-0123456789ab","big":1e30,
        "half":2.5,"list":[1],"obj":{}})");
    EXPECT_EQ(json::requireString(o, QStringLiteral("title")), QStringLiteral("Hi"));
    EXPECT_EQ(json::requireInt(o, QStringLiteral("count")), 3);
    EXPECT_TRUE(json::requireBool(o, QStringLiteral("flag")));
    EXPECT_EQ(json::requireDouble(o, QStringLiteral("count")), 3.0);
    EXPECT_EQ(json::requireDate(o, QStringLiteral("when")), utcMs(978307212500));
    EXPECT_EQ(json::requireArray(o, QStringLiteral("list")).size(), 1);
    EXPECT_FALSE(json::optionalString(o, QStringLiteral("nothing")));
    EXPECT_FALSE(json::optionalDate(o, QStringLiteral("absent")));
    EXPECT_EQ(json::optionalUuid(o, QStringLiteral("id"))->toString(QUuid::WithoutBraces),
              QStringLiteral("6f1c2d3e-4b5a-4c6d-8e7f-0123456789ab"));

    using Read = std::function<void()>;
    const std::pair<const char*, Read> failures[] = {
        {"absent", [&] { json::requireString(o, QStringLiteral("absent")); }},
        {"nothing", [&] { json::requireInt(o, QStringLiteral("nothing")); }},
        {"count", [&] { json::requireString(o, QStringLiteral("count")); }},
        {"title", [&] { json::requireBool(o, QStringLiteral("title")); }},
        {"half", [&] { json::requireInt(o, QStringLiteral("half")); }},
        {"big", [&] { json::requireInt(o, QStringLiteral("big")); }},
        {"title", [&] { json::requireDate(o, QStringLiteral("title")); }},
        {"title", [&] { json::requireUuid(o, QStringLiteral("title")); }},
        {"list", [&] { json::requireObject(o, QStringLiteral("list")); }},
        {"obj", [&] { json::requireArray(o, QStringLiteral("obj")); }},
        // A present value of the wrong type fails optional readers too.
        {"flag", [&] { json::optionalString(o, QStringLiteral("flag")); }},
        {"ratio", [&] { json::optionalInt(o, QStringLiteral("ratio")); }},
    };
    for (const auto& [key, read] : failures)
        EXPECT_EQ(decodeErrorPath(read), QString::fromLatin1(key));
}

TEST(Json, ArraysFailAsAWholeAndNameTheElement)
{
    const auto decode = [](const QJsonObject& o) { return json::requireString(o, "name"); };
    const QJsonArray good = json::parseArray(R"([{"name":"a"},{"name":"b"}])");
    EXPECT_EQ(json::decodeArray<QString>(good, decode), QStringList({"a", "b"}));
    const QJsonArray bad = json::parseArray(R"([{"name":"a"},{"name":7}])");
    EXPECT_EQ(decodeErrorPath([&] { json::decodeArray<QString>(bad, decode); }),
              QStringLiteral("[1].name"));
    const QJsonArray notObjects = json::parseArray("[1]");
    EXPECT_EQ(decodeErrorPath([&] { json::decodeArray<QString>(notObjects, decode); }),
              QStringLiteral("[0]"));

    EXPECT_THROW(json::parseObject("[1]"), DecodeError);
    EXPECT_THROW(json::parseArray("{}"), DecodeError);
    EXPECT_THROW(json::parseObject("{\"a\":"), DecodeError);
}

TEST(Json, ObjectsDecodeByMemberNameAndFailAsAWhole)
{
    const auto decode = [](const QJsonObject& o) { return json::requireString(o, "name"); };
    const QJsonObject good = json::parseObject(R"({"k1":{"name":"a"},"k2":{"name":"b"}})");
    EXPECT_EQ(json::decodeObject<QString>(good, decode),
              (QHash<QString, QString>{{"k1", "a"}, {"k2", "b"}}));
    EXPECT_TRUE(json::decodeObject<QString>(QJsonObject(), decode).isEmpty());
    const QJsonObject notAnObject = json::parseObject(R"({"k1":{"name":"a"},"k2":[]})");
    EXPECT_EQ(decodeErrorPath([&] { json::decodeObject<QString>(notAnObject, decode); }),
              QStringLiteral("k2"));
    const QJsonObject bad = json::parseObject(R"({"k1":{"name":"a"},"k2":{"name":7}})");
    EXPECT_EQ(decodeErrorPath([&] { json::decodeObject<QString>(bad, decode); }),
              QStringLiteral("name"));
}

TEST(Json, OptionalValuesAreLeftOutWhenAbsent)
{
    QJsonObject o;
    json::putOptional(o, QStringLiteral("snippet"), std::optional<QString>());
    json::putOptional(o, QStringLiteral("due"), std::optional<QDateTime>(), json::encodeDate);
    EXPECT_TRUE(o.isEmpty());
    json::putOptional(o, QStringLiteral("snippet"), std::optional<QString>(QStringLiteral("")));
    json::putOptional(o, QStringLiteral("due"), std::optional(utcMs(978307201000)),
                      json::encodeDate);
    EXPECT_EQ(o.value(QStringLiteral("snippet")), QJsonValue(QString()));
    EXPECT_EQ(o.value(QStringLiteral("due")).toDouble(), 1.0);
}
