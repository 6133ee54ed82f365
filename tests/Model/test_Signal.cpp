#include "DecisionKey.h"
#include "Json.h"
#include "Signal.h"
#include "SignalSource.h"
#include "UnifiedItem.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

Signal fullSignal()
{
    Signal s;
    s.key = {SignalSource::slack, QStringLiteral("T1"), QStringLiteral("C9"),
             QStringLiteral("171.5")};
    s.source = SignalSource::slack;
    s.title = QStringLiteral("Deploy tonight?");
    s.snippet = QStringLiteral("Can you check the rollout");
    s.timestamp = utc("2025-03-14T09:26:53.125Z");
    s.participants = {QStringLiteral("ann"), QStringLiteral("bob@example.com")};
    s.url = QUrl(QStringLiteral("https://example.slack.com/archives/C9/p1715?thread=a%20b"));
    s.meetingDate = utc("2025-03-15T10:00:00Z");
    s.deadlineDate = utc("2025-03-16T00:00:00Z");
    s.isDirectMention = true;
    s.isDM = false;
    s.requiresResponse = true;
    s.hasListUnsubscribe = true;
    s.senderDomain = QStringLiteral("example.com");
    s.sourceId = QStringLiteral("171.5");
    s.sourceThreadId = QStringLiteral("C9");
    s.accountId = QStringLiteral("T1");
    s.accountEmail = QStringLiteral("me@example.com");
    return s;
}

Signal minimalSignal()
{
    Signal s;
    s.key = {SignalSource::gmail, QStringLiteral("acct"), QStringLiteral("m1"), std::nullopt};
    s.source = SignalSource::gmail;
    s.title = QStringLiteral("Hello");
    s.timestamp = utc("2025-03-14T09:00:00Z");
    s.sourceId = QStringLiteral("m1");
    return s;
}

} // namespace

TEST(SignalSource, RawValuesNamesAndIcons)
{
    ASSERT_EQ(allSignalSources().size(), 14);
    EXPECT_EQ(allSignalSources().front(), SignalSource::gmail);
    EXPECT_EQ(allSignalSources().back(), SignalSource::appleMail);
    for (SignalSource source : allSignalSources())
        EXPECT_EQ(signalSourceFromRawValue(rawValue(source)), source)
            << qPrintable(rawValue(source));

    EXPECT_EQ(rawValue(SignalSource::appleReminders), QStringLiteral("appleReminders"));
    EXPECT_EQ(displayName(SignalSource::calendar), QStringLiteral("Calendar"));
    EXPECT_EQ(displayName(SignalSource::appleCalendar), QStringLiteral("Calendar"));
    EXPECT_EQ(displayName(SignalSource::message), QStringLiteral("Messages on this computer"));
    EXPECT_EQ(displayName(SignalSource::imap), QStringLiteral("Email (IMAP)"));
    EXPECT_EQ(iconName(SignalSource::appleMail), QStringLiteral("envelope.fill"));
    EXPECT_EQ(iconName(SignalSource::teams), QStringLiteral("bubble.left.and.bubble.right"));
    for (SignalSource source : {SignalSource::gmail, SignalSource::outlook, SignalSource::imap})
        EXPECT_EQ(iconName(source), QStringLiteral("envelope"));

    for (const char* raw : {"Gmail", "microsoft", "", "appleMail "})
        EXPECT_FALSE(signalSourceFromRawValue(QString::fromLatin1(raw))) << raw;
}

TEST(DecisionKey, StableStrings)
{
    struct Case
    {
        DecisionKey key;
        const char* expected;
    };
    const Case cases[] = {
        {{SignalSource::slack, "T1", "C9", std::nullopt}, "slack:T1:C9"},
        {{SignalSource::slack, "T1", "C9", QStringLiteral("171.5")}, "slack:T1:C9:171.5"},
        {{SignalSource::slack, "T1", "C9", QString()}, "slack:T1:C9:"},
        {{SignalSource::calendar, "default", "primary:ev1", std::nullopt},
         "calendar:default:primary:ev1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key.stableString(), QString::fromLatin1(c.expected));

    // An empty thread id is still a thread id.
    EXPECT_NE(cases[0].key, cases[2].key);
}

TEST(DecisionKey, EqualityAndHashFollowTheStableStringOnly)
{
    const DecisionKey a{SignalSource::gmail, QStringLiteral("a:b"), QStringLiteral("c"),
                        std::nullopt};
    const DecisionKey b{SignalSource::gmail, QStringLiteral("a"), QStringLiteral("b:c"),
                        std::nullopt};
    EXPECT_EQ(a.stableString(), QStringLiteral("gmail:a:b:c"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(QSet<DecisionKey>({a, b}).size(), 1);
}

TEST(DecisionKey, JsonLeavesOutAbsentThreadAndAcceptsNull)
{
    const DecisionKey key{SignalSource::imap, QStringLiteral("acc"), QStringLiteral("42"),
                          std::nullopt};
    const QJsonObject o = key.toJson();
    EXPECT_FALSE(o.contains(QStringLiteral("threadId")));
    EXPECT_EQ(o.value(QStringLiteral("source")).toString(), QStringLiteral("imap"));

    QJsonObject withNull = o;
    withNull.insert(QStringLiteral("threadId"), QJsonValue::Null);
    EXPECT_EQ(DecisionKey::fromJson(withNull).threadId, std::nullopt);

    QJsonObject missing = o;
    missing.remove(QStringLiteral("primaryId"));
    EXPECT_THROW(DecisionKey::fromJson(missing), DecodeError);
}

TEST(Signal, JsonRoundTripKeepsEveryField)
{
    for (const Signal& original : {fullSignal(), minimalSignal()}) {
        const QJsonObject o = original.toJson();
        const QByteArray bytes = QJsonDocument(o).toJson();
        const Signal decoded = Signal::fromJson(json::parseObject(bytes));
        EXPECT_EQ(decoded, original) << bytes.constData();
        EXPECT_EQ(qHash(decoded), qHash(original));
    }
    const QJsonObject full = fullSignal().toJson();
    EXPECT_EQ(full.size(), 20);
    EXPECT_EQ(full.value(QStringLiteral("timestamp")).toDouble(), 763637213.125);
}

TEST(Signal, AbsentOptionalsAreLeftOut)
{
    const QJsonObject o = minimalSignal().toJson();
    for (const char* key : {"snippet", "url", "meetingDate", "deadlineDate", "senderDomain",
                            "sourceThreadId", "accountId", "accountEmail"})
        EXPECT_FALSE(o.contains(QLatin1String(key))) << key;
    EXPECT_EQ(o.size(), 12);
}

TEST(Signal, StrictDecoding)
{
    const QJsonObject good = fullSignal().toJson();
    struct Case
    {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool decodes;
    };
    const Case cases[] = {
        {"missing isBulk", [](QJsonObject& o) { o.remove("isBulk"); }, false},
        {"missing isPromotional", [](QJsonObject& o) { o.remove("isPromotional"); }, false},
        {"null participants", [](QJsonObject& o) { o.insert("participants", QJsonValue::Null); },
         false},
        {"participant not a string",
         [](QJsonObject& o) {
             o.insert("participants", QJsonArray{"ann", 7});
         },
         false},
        {"unknown source", [](QJsonObject& o) { o.insert("source", "microsoft"); }, false},
        {"unknown key source",
         [](QJsonObject& o) {
             QJsonObject key = o.value("key").toObject();
             key.insert("source", "Gmail");
             o.insert("key", key);
         },
         false},
        {"flag of the wrong type", [](QJsonObject& o) { o.insert("isDM", "false"); }, false},
        {"date as text", [](QJsonObject& o) { o.insert("timestamp", "2025-03-14T09:00:00Z"); },
         false},
        {"null snippet", [](QJsonObject& o) { o.insert("snippet", QJsonValue::Null); }, true},
        {"null url", [](QJsonObject& o) { o.insert("url", QJsonValue::Null); }, true},
    };
    for (const Case& c : cases) {
        QJsonObject o = good;
        c.change(o);
        if (c.decodes)
            EXPECT_NO_THROW(Signal::fromJson(o)) << c.name;
        else
            EXPECT_THROW(Signal::fromJson(o), DecodeError) << c.name;
    }
    QJsonObject nullSnippet = good;
    nullSnippet.insert(QStringLiteral("snippet"), QJsonValue::Null);
    EXPECT_EQ(Signal::fromJson(nullSnippet).snippet, std::nullopt);
}

TEST(Signal, OneBadElementFailsTheArray)
{
    QJsonArray array = Signal::listToJson({fullSignal(), minimalSignal()});
    EXPECT_EQ(Signal::listFromJson(array).size(), 2);

    QJsonObject bad = array.at(1).toObject();
    bad.remove(QStringLiteral("sourceId"));
    array.replace(1, bad);
    EXPECT_THROW(Signal::listFromJson(array), DecodeError);
}

TEST(Signal, EqualityIsMemberwise)
{
    Signal a = minimalSignal();
    Signal b = minimalSignal();
    b.snippet = QString();
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));

    // Keys with different parts but the same stable string make equal signals.
    a.key = {SignalSource::gmail, QStringLiteral("a:b"), QStringLiteral("c"), std::nullopt};
    b = a;
    b.key = {SignalSource::gmail, QStringLiteral("a"), QStringLiteral("b:c"), std::nullopt};
    EXPECT_EQ(a, b);

    b = a;
    b.participants = {QStringLiteral("x"), QStringLiteral("y")};
    a.participants = {QStringLiteral("y"), QStringLiteral("x")};
    EXPECT_NE(a, b);
    EXPECT_EQ(minimalSignal().id().count(QLatin1Char(':')), 2);
}

TEST(Signal, FromLegacyItemBuildsTheLedgerKey)
{
    struct Case
    {
        ItemSource source;
        std::optional<QString> threadId;
        const char* expectedId;
    };
    const Case cases[] = {
        {ItemSource::gmail, QStringLiteral("thr"), "gmail:default:thr"},
        {ItemSource::gmail, std::nullopt, "gmail:default:item"},
        {ItemSource::calendar, std::nullopt, "calendar:default:primary:item"},
        {ItemSource::slack, std::nullopt, "slack:default:unknown:item"},
        {ItemSource::slack, QStringLiteral("C1"), "slack:default:C1:item"},
        {ItemSource::message, std::nullopt, "message:local:item"},
        {ItemSource::message, QStringLiteral("chat9"), "message:local:chat9"},
    };
    for (const Case& c : cases) {
        UnifiedItem item;
        item.id = QStringLiteral("item");
        item.source = c.source;
        item.threadId = c.threadId;
        item.title = QStringLiteral("t");
        item.timestamp = utc("2025-03-14T09:00:00Z");
        const Signal s = Signal::fromLegacyItem(item);
        EXPECT_EQ(s.id(), QString::fromLatin1(c.expectedId));
        EXPECT_EQ(rawValue(s.source), rawValue(c.source));
        EXPECT_EQ(s.sourceId, item.id);
        EXPECT_EQ(s.sourceThreadId, c.threadId);
    }

    UnifiedItem calendar;
    calendar.id = QStringLiteral("primary:ev1");
    calendar.source = ItemSource::calendar;
    EXPECT_EQ(Signal::fromLegacyItem(calendar).id(),
              QStringLiteral("calendar:default:primary:primary:ev1"));
}

TEST(UnifiedItem, JsonAndEquality)
{
    UnifiedItem item;
    item.id = QStringLiteral("m1");
    item.source = ItemSource::slack;
    item.title = QStringLiteral("Question");
    item.timestamp = utc("2025-03-14T09:00:00.5Z");
    item.participants = {QStringLiteral("ann")};
    item.url = QUrl(QStringLiteral("https://example.com/x"));
    item.meetingDate = utc("2025-03-15T09:00:00Z");
    EXPECT_EQ(UnifiedItem::fromJson(item.toJson()), item);
    EXPECT_FALSE(item.toJson().contains(QStringLiteral("snippet")));

    UnifiedItem emptySnippet = item;
    emptySnippet.snippet = QString();
    EXPECT_NE(emptySnippet, item);

    for (const char* raw : {"Gmail", "notion", ""})
        EXPECT_FALSE(itemSourceFromRawValue(QString::fromLatin1(raw))) << raw;
    QJsonObject unknown = item.toJson();
    unknown.insert(QStringLiteral("source"), QStringLiteral("notion"));
    EXPECT_THROW(UnifiedItem::fromJson(unknown), DecodeError);
}

TEST(Signal, JoinedKeepsPartOrderAndHandsALonePartOnWithoutCopying)
{
    const auto titled = [](std::initializer_list<const char*> titles) {
        QList<Signal> list;
        for (const char* title : titles) {
            Signal s = minimalSignal();
            s.title = QString::fromLatin1(title);
            list.append(s);
        }
        return list;
    };
    const auto titlesOf = [](const QList<Signal>& list) {
        QStringList titles;
        for (const Signal& s : list)
            titles.append(s.title);
        return titles;
    };

    QList<Signal> shared = titled({"c"});
    const QList<Signal> joined = Signal::joined({titled({"a", "b"}), {}, shared, titled({"d"})});
    EXPECT_EQ(titlesOf(joined), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(titlesOf(shared), QStringList({"c"})); // the source's own list is left as it was
    EXPECT_GE(joined.capacity(), 4);

    const QList<Signal> lone = titled({"x", "y"});
    const QList<Signal> handedOn = Signal::joined({{}, lone, {}});
    EXPECT_EQ(handedOn.constData(), lone.constData());
    EXPECT_TRUE(Signal::joined({}).isEmpty());
}
