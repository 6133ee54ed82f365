#include "Citation.h"
#include "EngineSignals.h"
#include "FocusItem.h"
#include "Json.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace ovra;
using ovra::test::signalOf;

namespace {

ScoringBreakdown breakdown(std::optional<QString> intentContext,
                           std::optional<QString> senderContext)
{
    ScoringBreakdown b;
    b.intentContext = std::move(intentContext);
    b.senderContext = std::move(senderContext);
    return b;
}

FocusItem sampleItem()
{
    Signal s = signalOf(SignalSource::slack);
    s.snippet = QStringLiteral("Can you look?");
    s.participants = {QStringLiteral("Ann Lee")};
    return FocusItem{s.id(),
                     s,
                     2,
                     QStringLiteral("Can you look?"),
                     0.85,
                     ScoringBreakdown{75, 10, 1.2, 85, std::nullopt,
                                      QStringLiteral("Contains a direct request"),
                                      MessageIntent::directRequest}};
}

} // namespace

TEST(ScoringBreakdown, WhyItMattersJoinsThePartsThatArePresent)
{
    const Signal s = signalOf(SignalSource::gmail);
    struct Case
    {
        const char* name;
        QString base;
        ScoringBreakdown breakdown;
        QString expected;
    };
    const Case cases[] = {
        {"nothing", {}, breakdown({}, {}), "Surfaced based on recent activity"},
        {"intent only", {}, breakdown("I", {}), "I"},
        {"empty intent context still counts", {}, breakdown("", {}), ""},
        {"base and sender", "A", breakdown({}, "C"), "A - (C)"},
        {"sender only", {}, breakdown({}, "C"), "(C)"},
        {"all three", "A", breakdown("B", "C"), "A - B - (C)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.breakdown.whyItMatters(s, c.base), c.expected) << c.name;
}

TEST(FocusItem, RoundTripsThroughJsonWithoutWritingAbsentOptionals)
{
    const FocusItem item = sampleItem();
    const QJsonObject json = item.toJson();
    const QJsonObject b = json.value("scoringBreakdown").toObject();
    EXPECT_FALSE(b.contains("senderContext"));
    EXPECT_EQ(b.value("intent").toString(), "directRequest");
    EXPECT_EQ(json.value("rank").toInteger(), 2);

    const FocusItem back = FocusItem::fromJson(json);
    EXPECT_EQ(back.id, item.id);
    EXPECT_EQ(back.signal, item.signal);
    EXPECT_EQ(back.rank, 2);
    EXPECT_EQ(back.whyItMatters, item.whyItMatters);
    EXPECT_DOUBLE_EQ(back.confidence, 0.85);
    EXPECT_EQ(back.scoringBreakdown, item.scoringBreakdown);
    EXPECT_FALSE(back.scoringBreakdown.senderContext.has_value());
}

TEST(FocusItem, EveryKeyIsRequired)
{
    const QJsonObject full = sampleItem().toJson();
    for (const char* key :
         {"id", "signal", "rank", "whyItMatters", "confidence", "scoringBreakdown"}) {
        QJsonObject partial = full;
        partial.remove(key);
        EXPECT_THROW(FocusItem::fromJson(partial), DecodeError) << key;
    }
    QJsonObject nullIntent = full;
    QJsonObject b = full.value("scoringBreakdown").toObject();
    b.insert("intent", QJsonValue::Null);
    b.insert("senderContext", QJsonValue::Null);
    nullIntent.insert("scoringBreakdown", b);
    EXPECT_FALSE(FocusItem::fromJson(nullIntent).scoringBreakdown.intent.has_value());

    b.insert("intent", "urgent");
    nullIntent.insert("scoringBreakdown", b);
    EXPECT_THROW(FocusItem::fromJson(nullIntent), DecodeError);
}

TEST(Citation, AbsentAndEmptySnippetsDifferInEqualityHashAndJson)
{
    const Citation absent{"c1", ItemSource::slack, "Title", std::nullopt};
    const Citation empty{"c1", ItemSource::slack, "Title", QString()};
    EXPECT_NE(absent, empty);
    EXPECT_NE(qHash(absent), qHash(empty));
    EXPECT_NE(absent, (Citation{"c1", ItemSource::slack, "Other", std::nullopt}));
    EXPECT_EQ(QSet<Citation>({absent, absent, empty}).size(), 2);

    EXPECT_FALSE(absent.toJson().contains("snippet"));
    EXPECT_EQ(absent.toJson().value("source").toString(), "slack");
    EXPECT_EQ(Citation::fromJson(absent.toJson()), absent);
    EXPECT_EQ(Citation::fromJson(empty.toJson()), empty);
    QJsonObject bad = absent.toJson();
    bad.insert("source", "teams");
    EXPECT_THROW(Citation::fromJson(bad), DecodeError);
}
