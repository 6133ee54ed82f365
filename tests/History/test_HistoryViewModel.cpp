// The History view model over a real ledger and the sources' caches in user defaults: the
// 30-day window, day groups in two time zones, filters, reopening, and the search's folding,
// cap, keys, decisions and links.
#include "HistoryFixture.h"

#include <QPromise>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

using namespace ovra;
using namespace ovra::test;

namespace {

using HistoryViewModelTest = HistoryFixture;

QStringList titlesOf(const QList<Decision>& decisions)
{
    QStringList out;
    for (const Decision& d : decisions)
        out.append(d.signalTitle);
    return out;
}

QStringList titlesOf(const QList<SearchResult>& results)
{
    QStringList out;
    for (const SearchResult& r : results)
        out.append(r.title);
    return out;
}

TEST_F(HistoryViewModelTest, ListsThirtyDaysBackToThisClockTimeNewestFirst)
{
    decide(key(QStringLiteral("a")), DecisionType::done, at(2, 13, 10, 30), QStringLiteral("in"));
    decide(key(QStringLiteral("b")), DecisionType::done, at(2, 13, 9, 30), QStringLiteral("out"));
    decide(key(QStringLiteral("c")), DecisionType::ignored, at(3, 15, 8), QStringLiteral("today"));

    await(vm->loadDecisions());

    EXPECT_EQ(titlesOf(vm->decisions()), (QStringList{"today", "in"}));
    EXPECT_FALSE(vm->isLoading());
}

struct ZoneCase
{
    const char* name;
    QByteArray viewedFrom;
    QList<qsizetype> groupSizes;
};

class HistoryGroupingTest : public HistoryFixture, public ::testing::WithParamInterface<ZoneCase>
{};

// Made in Berlin at 23:59 and 00:01 either side of midnight; Los Angeles sees both on one day.
TEST_P(HistoryGroupingTest, GroupsByLocalDayNewestDayAndDecisionFirst)
{
    const ZoneCase& c = GetParam();
    decide(key(QStringLiteral("late")), DecisionType::done, at(3, 14, 23, 59),
           QStringLiteral("late"));
    decide(key(QStringLiteral("early")), DecisionType::done, at(3, 15, 0, 1),
           QStringLiteral("early"));
    decide(key(QStringLiteral("morning")), DecisionType::snoozed, at(3, 15, 9),
           QStringLiteral("morning"));
    clock.setTimeZone(QTimeZone(c.viewedFrom));
    await(vm->loadDecisions());

    const QList<HistoryViewModel::DecisionGroup> groups = vm->groupedDecisions(DecisionFilter::all);
    ASSERT_EQ(groups.size(), c.groupSizes.size());
    QStringList order;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].decisions.size(), c.groupSizes[i]);
        EXPECT_EQ(groups[i].date, clock.startOfDay(groups[i].decisions.first().timestamp));
        if (i > 0) {
            EXPECT_LT(groups[i].date, groups[i - 1].date);
        }
        order += titlesOf(groups[i].decisions);
    }
    EXPECT_EQ(order, (QStringList{"morning", "early", "late"}));
}

INSTANTIATE_TEST_SUITE_P(Zones, HistoryGroupingTest,
                         ::testing::Values(ZoneCase{"Berlin", "Europe/Berlin", {2, 1}},
                                           ZoneCase{"LosAngeles", "America/Los_Angeles", {1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryViewModelTest, FiltersKeepOneKindAndChangeNothing)
{
    const DecisionType types[] = {DecisionType::done, DecisionType::ignored, DecisionType::snoozed,
                                  DecisionType::reminded, DecisionType::reopened};
    int n = 0;
    for (const DecisionType type : types) {
        decide(key(QString::number(n)), type, at(3, 15, 1 + n), rawValue(type));
        ++n;
    }
    decide(key(QStringLiteral("x")), DecisionType::done, at(3, 14, 8), QStringLiteral("done2"));
    await(vm->loadDecisions());

    EXPECT_EQ(vm->filteredDecisions(DecisionFilter::all).size(), 6);
    EXPECT_EQ(titlesOf(vm->filteredDecisions(DecisionFilter::done)),
              (QStringList{"done", "done2"}));
    EXPECT_EQ(titlesOf(vm->filteredDecisions(DecisionFilter::ignored)), QStringList{"ignored"});
    EXPECT_EQ(titlesOf(vm->filteredDecisions(DecisionFilter::snoozed)), QStringList{"snoozed"});
    EXPECT_EQ(titlesOf(vm->filteredDecisions(DecisionFilter::reminded)), QStringList{"reminded"});
    EXPECT_EQ(titlesOf(vm->filteredDecisions(DecisionFilter::reopened)), QStringList{"reopened"});
    EXPECT_EQ(vm->decisions().size(), 6);
    EXPECT_TRUE(HistoryViewModel(ledger, defaults, clock, opener)
                    .groupedDecisions(DecisionFilter::all)
                    .isEmpty());
}

TEST_F(HistoryViewModelTest, DayTitlesAndRowsAsTheScreenDrawsThem)
{
    decide(key(QStringLiteral("t")), DecisionType::done, at(3, 15, 9, 5));
    decide(key(QStringLiteral("y")), DecisionType::snoozed, at(3, 14, 18));
    decide(key(QStringLiteral("m")), DecisionType::ignored, at(3, 9, 7));
    await(vm->loadDecisions());

    const QVariantList groups = vm->groupsFor(0);
    QStringList titles;
    for (const QVariant& g : groups)
        titles.append(g.toMap().value(QStringLiteral("title")).toString());
    EXPECT_EQ(titles, (QStringList{"Today", "Yesterday", "Monday, Mar 9"}));
    const QVariantMap row =
        groups[0].toMap().value(QStringLiteral("decisions")).toList().value(0).toMap();
    EXPECT_EQ(row.value(QStringLiteral("time")).toString(), QStringLiteral("9:05 AM"));
    EXPECT_TRUE(row.value(QStringLiteral("canReopen")).toBool());
    EXPECT_EQ(row.value(QStringLiteral("sourceIcon")).toString(), QStringLiteral("envelope"));
    EXPECT_FALSE(groups[1]
                     .toMap()
                     .value(QStringLiteral("decisions"))
                     .toList()
                     .value(0)
                     .toMap()
                     .value(QStringLiteral("canReopen"))
                     .toBool());
    EXPECT_TRUE(vm->groupsFor(4).isEmpty()) << "no reminded decisions";
    EXPECT_TRUE(vm->groupsFor(9).isEmpty());
}

TEST_F(HistoryViewModelTest, ReopenListsTheItemOnceUnderTodayAsReopened)
{
    const Decision done =
        decide(key(QStringLiteral("r")), DecisionType::done, at(3, 12, 16), QStringLiteral("r"));
    await(vm->loadDecisions());
    clock.setNow(at(3, 15, 11));

    await(vm->reopen(done));

    ASSERT_EQ(vm->decisions().size(), 1);
    EXPECT_TRUE(vm->filteredDecisions(DecisionFilter::done).isEmpty());
    const auto groups = vm->groupedDecisions(DecisionFilter::reopened);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].date, clock.startOfDay(clock.now()));
    EXPECT_EQ(groups[0].decisions[0].key, done.key);
    EXPECT_EQ(groups[0].decisions[0].signalTitle, QStringLiteral("r"));
    EXPECT_EQ(ledger.decision(done.key)->type, DecisionType::reopened);
}

TEST_F(HistoryViewModelTest, ReopenThroughTheRowIdReachesTheLedger)
{
    const Decision ignored = decide(key(QStringLiteral("i")), DecisionType::ignored, at(3, 15, 8));
    await(vm->loadDecisions());

    vm->reopenDecision(ignored.id.toString(QUuid::WithoutBraces));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return vm->filteredDecisions(DecisionFilter::reopened).size() == 1; }, 5000));
    EXPECT_EQ(ledger.decision(ignored.key)->type, DecisionType::reopened);
}

struct QueryCase
{
    const char* name;
    QString query;
    QStringList found;
};

class HistorySearchTest : public HistoryFixture, public ::testing::WithParamInterface<QueryCase>
{
protected:
    void SetUp() override
    {
        cache(QStringLiteral("cachedSignals_imap_1"),
              {signal(key(QStringLiteral("1")), QStringLiteral("Quarterly Budget"), at(3, 15, 9),
                      QStringLiteral("numbers for the board"), {QStringLiteral("Dana Holm")}),
               signal(key(QStringLiteral("2")), QStringLiteral("Lunch"), at(3, 15, 8), std::nullopt,
                      {QStringLiteral("Åsa Öberg")}),
               signal(key(QStringLiteral("3")), QStringLiteral("Straße works"), at(3, 15, 7))});
    }
};

TEST_P(HistorySearchTest, FoldsCaseOverTitleSnippetAndParticipants)
{
    const QueryCase& c = GetParam();
    EXPECT_EQ(titlesOf(searchFor(c.query)), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, HistorySearchTest,
    ::testing::Values(
        QueryCase{"UpperCaseTitle", QStringLiteral("BUDGET"), {"Quarterly Budget"}},
        QueryCase{"Snippet", QStringLiteral("The Board"), {"Quarterly Budget"}},
        QueryCase{"ParticipantOnly", QStringLiteral("holm"), {"Quarterly Budget"}},
        QueryCase{"NoSnippetByParticipant", QStringLiteral("åSA"), {"Lunch"}},
        QueryCase{"Spaces", QStringLiteral(" "), {"Quarterly Budget", "Lunch", "Straße works"}},
        QueryCase{"Nothing", QStringLiteral("zebra"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryViewModelTest, SearchReturnsTheFiftyNewestOfSixtyMatches)
{
    QList<Signal> many;
    for (int i = 0; i < 60; ++i)
        many.append(signal(key(QString::number(i)), QStringLiteral("Invoice %1").arg(i),
                           at(3, 1, 0).addSecs(i * 3600)));
    cache(QStringLiteral("cachedSignals_imap_a"), many.mid(0, 30));
    cache(QStringLiteral("cachedSignals_microsoft_b"), many.mid(30));

    const QList<SearchResult> results = searchFor(QStringLiteral("invoice"));

    ASSERT_EQ(results.size(), 50);
    EXPECT_EQ(results.first().title, QStringLiteral("Invoice 59"));
    EXPECT_EQ(results.last().title, QStringLiteral("Invoice 10"));
}

TEST_F(HistoryViewModelTest, ResultsCarryTheItemsOwnKeyLinkAndDecision)
{
    const DecisionKey threaded =
        key(QStringLiteral("msg-7"), SignalSource::gmail, QStringLiteral("anna@example.com"),
            QStringLiteral("thread-7"));
    const DecisionKey other = key(QStringLiteral("msg-8"), SignalSource::slack);
    const QUrl link(QStringLiteral("https://mail.example.com/t/7"));
    cache(QStringLiteral("cachedSignals_calendar_anna"),
          {signal(threaded, QStringLiteral("Contract draft"), at(3, 15, 9), std::nullopt, {}, link),
           signal(other, QStringLiteral("Contract question"), at(3, 15, 8))});
    decide(threaded, DecisionType::done, at(3, 15, 9, 30));
    // Filed under another account: not this item's decision.
    decide(key(QStringLiteral("msg-8"), SignalSource::slack, QStringLiteral("default")),
           DecisionType::ignored, at(3, 15, 9, 40));
    // Decided, and no source holds it any more.
    decide(key(QStringLiteral("gone")), DecisionType::snoozed, at(3, 10, 9),
           QStringLiteral("Contract archive"));

    const QList<SearchResult> results = searchFor(QStringLiteral("contract"));

    ASSERT_EQ(titlesOf(results),
              (QStringList{"Contract draft", "Contract question", "Contract archive"}));
    EXPECT_EQ(results[0].id, threaded.stableString());
    EXPECT_EQ(results[0].url, link);
    EXPECT_EQ(results[0].sourceIcon, QStringLiteral("envelope"));
    ASSERT_TRUE(results[0].decision);
    EXPECT_EQ(results[0].decision->type, DecisionType::done);
    EXPECT_EQ(results[1].id, other.stableString());
    EXPECT_FALSE(results[1].decision);
    EXPECT_FALSE(results[1].url);
    EXPECT_EQ(results[1].sourceIcon, QStringLiteral("number"));
    ASSERT_TRUE(results[2].decision);
    EXPECT_EQ(results[2].decision->type, DecisionType::snoozed);
    const QVariantList rows = vm->property("searchResults").toList();
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("badge")), QStringLiteral("Done"));
    EXPECT_EQ(rows[1].toMap().value(QStringLiteral("badge")), QString());
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("badge")), QStringLiteral("Snoozed"));
}

TEST_F(HistoryViewModelTest, AnUnreadableCacheIsSkipped)
{
    defaults.setData(QStringLiteral("cachedSignals_imap_bad"), "not json");
    cache(QStringLiteral("cachedSignals_imap_good"),
          {signal(key(QStringLiteral("1")), QStringLiteral("Roadmap"), at(3, 15, 9))});

    EXPECT_EQ(titlesOf(searchFor(QStringLiteral("road"))), QStringList{"Roadmap"});
}

TEST_F(HistoryViewModelTest, EmptyTextClearsAtOnceAndNoEarlierSearchLandsAfterIt)
{
    cache(QStringLiteral("cachedSignals_imap_1"),
          {signal(key(QStringLiteral("1")), QStringLiteral("Alpha"), at(3, 15, 9)),
           signal(key(QStringLiteral("2")), QStringLiteral("Beta"), at(3, 15, 8))});
    // The first search waits for the held items to be read; the field is cleared meanwhile.
    vm->searchFor(QStringLiteral("alpha"));
    vm->searchFor(QString());
    EXPECT_TRUE(vm->searchResults().isEmpty());
    QTest::qWait(300);
    EXPECT_TRUE(vm->searchResults().isEmpty()) << "a cleared field stays clear";

    vm->searchFor(QStringLiteral("al"));
    vm->searchFor(QStringLiteral("bet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->searchResults().isEmpty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(titlesOf(vm->searchResults()), QStringList{"Beta"});
}

// A search that ends after a newer one began publishes nothing: "a" is held back until "ab"
// has shown its results, then ends with its own.
TEST_F(HistoryViewModelTest, AnEarlierSearchEndingLateLeavesTheNewerResults)
{
    cache(QStringLiteral("cachedSignals_imap_1"),
          {signal(key(QStringLiteral("1")), QStringLiteral("Abacus"), at(3, 15, 9)),
           signal(key(QStringLiteral("2")), QStringLiteral("Alpha"), at(3, 15, 8))});
    QPromise<std::vector<qsizetype>> heldBack;
    std::shared_ptr<const HeldItemIndex> heldIndex;
    vm->setMatcher([&](std::shared_ptr<const HeldItemIndex> index, QString query) {
        if (query != QLatin1String("a"))
            return QtConcurrent::run([index, query] { return index->search(query, 50); });
        heldIndex = index;
        return heldBack.future();
    });

    auto first = vm->search(QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldIndex != nullptr; }, 5000));
    await(vm->search(QStringLiteral("ab")));
    ASSERT_EQ(titlesOf(vm->searchResults()), QStringList{"Abacus"});

    heldBack.start();
    heldBack.addResult(heldIndex->search(QStringLiteral("a"), 50));
    heldBack.finish();
    await(first);
    EXPECT_EQ(titlesOf(vm->searchResults()), QStringList{"Abacus"});
}

struct LinkCase
{
    const char* name;
    const char* url;
    bool opened;
};

class HistoryLinkTest : public HistoryFixture, public ::testing::WithParamInterface<LinkCase>
{};

TEST_P(HistoryLinkTest, OnlyWebAndMailLinksOpen)
{
    const LinkCase& c = GetParam();
    const DecisionKey k = key(QStringLiteral("l"));
    std::optional<QUrl> url;
    if (*c.url)
        url = QUrl(QString::fromLatin1(c.url));
    cache(QStringLiteral("cachedSignals_imap_1"),
          {signal(k, QStringLiteral("Link"), at(3, 15, 9), std::nullopt, {}, url)});
    ASSERT_EQ(searchFor(QStringLiteral("link")).size(), 1);

    EXPECT_EQ(vm->openResult(k.stableString()), c.opened);
    EXPECT_EQ(opened.size(), c.opened ? 1 : 0);
    if (c.opened) {
        EXPECT_EQ(opened.value(0), *url);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, HistoryLinkTest,
                         ::testing::Values(LinkCase{"Https", "https://example.com/a?b=c", true},
                                           LinkCase{"Http", "http://example.com/", true},
                                           LinkCase{"Mailto", "mailto:bea@example.com", true},
                                           LinkCase{"File", "file:///home/user/.ssh/id_rsa", false},
                                           LinkCase{"Script", "javascript:alert(1)", false},
                                           LinkCase{"OtherApp", "slack://channel?id=1", false},
                                           LinkCase{"None", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
