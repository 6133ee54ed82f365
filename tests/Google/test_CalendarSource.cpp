// The Calendar client and source against a fake Calendar API and token endpoint: the request
// window, failures that keep the account and those that need a new sign-in, the cache, and
// the engine's Google Calendar step.
#include "APIError.h"
#include "Await.h"
#include "CalendarSource.h"
#include "CancellableFetch.h"
#include "GoogleCalendarEngineSources.h"
#include "GoogleFixture.h"
#include "Json.h"
#include "LogCapture.h"
#include "OAuthError.h"
#include "SignalSourceError.h"
#include "SourceHealthMap.h"
#include "SourceRegistry.h"
#include "SourceSyncSteps.h"

#include <QJsonArray>
#include <QTest>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kEventsPath = QStringLiteral("/calendar/v3/calendars/primary/events");

FakeAnswer eventsAnswer(const QStringList& ids)
{
    QJsonArray items;
    for (const QString& id : ids) {
        items.append(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("summary"), QStringLiteral("Event ") + id},
            {QStringLiteral("start"),
             QJsonObject{{QStringLiteral("dateTime"), QStringLiteral("2026-12-14T15:00:00Z")}}}});
    }
    return FakeAnswer::json(QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}));
}

QStringList sourceIds(const QList<Signal>& list)
{
    QStringList ids;
    for (const Signal& s : list)
        ids.append(s.sourceId);
    return ids;
}

class CalendarSourceTest : public GoogleFixture
{
protected:
    CalendarSourceTest()
    {
        account = test::await(
            store.addOrUpdateAccount(QStringLiteral("sub-1"), QStringLiteral("ann@example.com"),
                                     QStringLiteral("Ann"), tokensExpiringIn(3600)));
    }

    QString calendarBase() const { return fake.url(QStringLiteral("/calendar/v3")).toString(); }

    CalendarAPIClient client() const
    {
        return CalendarAPIClient(account.id, const_cast<GoogleKeychainManager&>(googleKeychain),
                                 const_cast<HttpClient&>(http), calendarBase(), clock);
    }

    /// A new source as the engine makes one at each sync.
    std::shared_ptr<CalendarSource> source()
    {
        GoogleCalendarEngineSources factory(store, googleKeychain, http, calendarBase(), defaults,
                                            clock);
        for (const SourceAccount& entry : factory.accounts()) {
            if (entry.id == json::uuidString(account.id))
                return std::dynamic_pointer_cast<CalendarSource>(factory.makeSource(entry));
        }
        return nullptr;
    }

    qsizetype eventRequests() const { return fake.requests("GET", kEventsPath).size(); }
    GoogleAccount stored() const { return *store.account(account.id); }
    bool hasCache() const
    {
        return defaults.contains(QStringLiteral("cachedSignals_calendar_") +
                                 json::uuidString(account.id));
    }

    /// Fills the cache with one signal fetched `age` seconds ago.
    void cacheOneEvent(qint64 age)
    {
        fake.enqueue("GET", kEventsPath, eventsAnswer({QStringLiteral("cached")}));
        const QDateTime now = clock.now();
        clock.setNow(now.addSecs(-age));
        ovra::test::await(source()->fetchSignals());
        clock.setNow(now);
    }

    AccountManager store{persistence, googleKeychain, center, defaults, clock};
    GoogleAccount account;
    LogCapture log;
};

} // namespace

TEST_F(CalendarSourceTest, asksForWholeLocalDaysFromTodayOn)
{
    struct Case
    {
        const char* name;
        QDateTime now;
        const char* timeMin;
        const char* timeMax;
    };
    const Case cases[] = {
        {"springForward", QDateTime(QDate(2026, 3, 28), QTime(10, 0), Qt::UTC),
         "2026-03-27T23:00:00Z", "2026-03-29T22:00:00Z"},
        {"fallBack", QDateTime(QDate(2026, 10, 24), QTime(10, 0), Qt::UTC), "2026-10-23T22:00:00Z",
         "2026-10-25T23:00:00Z"},
        {"oneSecondAfterMidnight", QDateTime(QDate(2026, 3, 27), QTime(23, 0, 1), Qt::UTC),
         "2026-03-27T23:00:00Z", "2026-03-29T22:00:00Z"},
    };
    clock.setTimeZone(QTimeZone("Europe/Berlin"));
    account = test::await(store.addOrUpdateAccount(QStringLiteral("sub-1"),
                                                   QStringLiteral("ann@example.com"), {},
                                                   tokensExpiringIn(1'000'000'000)));
    fake.on("GET", kEventsPath, eventsAnswer({}));
    for (const Case& c : cases) {
        clock.setNow(c.now);
        ovra::test::await(client().fetchEvents(2));
        const RecordedRequest request = fake.requests("GET", kEventsPath).last();
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("timeMin")),
                  QString::fromLatin1(c.timeMin))
            << c.name;
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("timeMax")),
                  QString::fromLatin1(c.timeMax))
            << c.name;
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("singleEvents")), "true");
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("orderBy")), "startTime");
        EXPECT_EQ(request.query.queryItemValue(QStringLiteral("maxResults")), "50");
        EXPECT_EQ(request.header("Authorization"), "Bearer a-1");
    }
}

TEST_F(CalendarSourceTest, clientAnswersAndErrors)
{
    fake.enqueue("GET", kEventsPath,
                 FakeAnswer::json(QJsonDocument::fromJson(
                     R"({"items": [{"id": "p1"}], "nextPageToken": "more"})")));
    EXPECT_EQ(ovra::test::await(client().fetchEvents(2)).size(), 1);
    EXPECT_EQ(eventRequests(), 1); // the next page is not asked for
    fake.enqueue("GET", kEventsPath, FakeAnswer::json(QJsonDocument::fromJson("{}")));
    EXPECT_TRUE(ovra::test::await(client().fetchEvents(2)).isEmpty());

    struct Case
    {
        FakeAnswer answer;
        APIError::Case expected;
        int status;
        ErrorKind kind;
    };
    const Case cases[] = {
        {FakeAnswer::text("", 401), APIError::Case::unauthorized, 0, ErrorKind::Auth},
        {FakeAnswer::text("", 204), APIError::Case::httpError, 204, ErrorKind::Internal},
        {FakeAnswer::text("", 429), APIError::Case::httpError, 429, ErrorKind::Network},
        {FakeAnswer::text("", 503), APIError::Case::httpError, 503, ErrorKind::Network},
    };
    for (const Case& c : cases) {
        fake.enqueue("GET", kEventsPath, c.answer);
        // A refusal is tried once more with a refreshed token, which is refused too.
        if (c.answer.status == 401) {
            fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-2")));
            fake.enqueue("GET", kEventsPath, c.answer);
        }
        const auto error = failureOf<APIError>(client().fetchEvents(2));
        ASSERT_TRUE(error) << c.answer.status;
        EXPECT_EQ(error->errorCase(), c.expected);
        EXPECT_EQ(error->status(), c.status);
        EXPECT_EQ(error->errorKind(), c.kind);
    }
    fake.enqueue("GET", kEventsPath, FakeAnswer::text("<html>"));
    EXPECT_TRUE(failureOf<DecodeError>(client().fetchEvents(2)));

    const qsizetype before = eventRequests();
    test::await(googleKeychain.deleteTokens(account.id));
    const auto noToken = failureOf<OAuthError>(client().fetchEvents(2));
    ASSERT_TRUE(noToken);
    EXPECT_EQ(noToken->errorCase(), OAuthError::Case::notAuthenticated);
    EXPECT_EQ(eventRequests(), before);
}

TEST_F(CalendarSourceTest, aFetchMapsCachesAndRecordsTheSync)
{
    fake.enqueue("GET", kEventsPath, eventsAnswer({QStringLiteral("e1"), QStringLiteral("e2")}));
    auto s = source();
    const QList<Signal> fetched = ovra::test::await(s->fetchSignals());
    EXPECT_EQ(sourceIds(fetched), (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));
    EXPECT_EQ(fetched.first().key.accountId, json::uuidString(account.id));
    EXPECT_EQ(s->syncStatus(), SyncStatus::ok());
    EXPECT_EQ(s->lastSyncDate(), clock.now());
    EXPECT_EQ(stored().lastSyncAt, clock.now());
    EXPECT_TRUE(log.contains(QStringLiteral("] Fetched 2 events, cache updated")));
    EXPECT_FALSE(log.contains(QStringLiteral("ann@example.com")));

    auto next = source();
    EXPECT_EQ(next->cachedSignals(), fetched);
}

TEST_F(CalendarSourceTest, aFreshCacheAnswersAtOnceAndIsRefreshedBehind)
{
    cacheOneEvent(299);
    // The refresh is held back: the cached answer must not wait for it.
    FakeAnswer slow = eventsAnswer({QStringLiteral("new")});
    slow.delay = std::chrono::milliseconds(1500);
    fake.enqueue("GET", kEventsPath, slow);
    auto s = source();
    EXPECT_EQ(sourceIds(ovra::test::await(s->fetchSignals(), std::chrono::milliseconds(1000))),
              QStringList{QStringLiteral("cached")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->cachedSignals().first().sourceId == "new"; }));

    // At 300 s the request is made in the foreground.
    clock.advance(300);
    fake.enqueue("GET", kEventsPath, eventsAnswer({QStringLiteral("newer")}));
    EXPECT_EQ(sourceIds(ovra::test::await(source()->fetchSignals())),
              QStringList{QStringLiteral("newer")});
}

// One failed fetch used to turn the account off until the next sign-in.
TEST_F(CalendarSourceTest, aTransientFailureKeepsTheAccountAndServesTheCache)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString description;
    };
    const Case cases[] = {
        {"serverError", [&] { fake.enqueue("GET", kEventsPath, FakeAnswer::text("", 503)); },
         QStringLiteral("HTTP error: 503")},
        {"rateLimited", [&] { fake.enqueue("GET", kEventsPath, FakeAnswer::text("", 429)); },
         QStringLiteral("HTTP error: 429")},
        {"tokenEndpointDown",
         [&] {
             test::await(googleKeychain.saveTokens(tokensExpiringIn(30), account.id));
             fake.enqueue("POST", kTokenPath, FakeAnswer::text("busy", 503));
         },
         QString()},
        // A locked or unreachable keyring is no refused credential.
        {"keychainUnreadable", [&] { keychain.setFailing(true); }, QString()},
    };
    cacheOneEvent(600);
    for (const Case& c : cases) {
        c.arrange();
        auto s = source();
        EXPECT_EQ(sourceIds(ovra::test::await(s->fetchSignals())),
                  QStringList{QStringLiteral("cached")})
            << c.name;
        EXPECT_EQ(s->syncStatus().kind(), SyncStatus::Kind::error) << c.name;
        EXPECT_EQ(stored().status, GoogleAccountStatus::error) << c.name;
        if (!c.description.isEmpty()) {
            EXPECT_EQ(s->syncStatus(), SyncStatus::error(c.description)) << c.name;
            EXPECT_EQ(stored().statusMessage, c.description) << c.name;
        }
    }
    // The next sync asks again, and its success puts the account right.
    keychain.setFailing(false);
    test::await(googleKeychain.saveTokens(tokensExpiringIn(3600), account.id));
    fake.enqueue("GET", kEventsPath, eventsAnswer({QStringLiteral("back")}));
    EXPECT_EQ(sourceIds(ovra::test::await(source()->fetchSignals())),
              QStringList{QStringLiteral("back")});
    EXPECT_EQ(stored().status, GoogleAccountStatus::ok);
    EXPECT_FALSE(stored().statusMessage);
}

TEST_F(CalendarSourceTest, offlineWithNothingCachedIsANetworkError)
{
    GoogleCalendarEngineSources factory(store, googleKeychain, http,
                                        QStringLiteral("http://127.0.0.1:1/calendar/v3"), defaults,
                                        clock);
    auto s = factory.makeSource(factory.accounts().first());
    const auto error = failureOf<SignalSourceError>(s->fetchSignals());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SignalSourceError::Kind::networkError);
    EXPECT_EQ(stored().status, GoogleAccountStatus::error);
    EXPECT_EQ(s->syncStatus().kind(), SyncStatus::Kind::error);
}

TEST_F(CalendarSourceTest, aRefusedCredentialNeedsANewSignInAndStopsRequests)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"calendarRefusesTheTokenAndItsRefresh",
         [&] {
             fake.enqueue("GET", kEventsPath, FakeAnswer::text("", 401));
             fake.enqueue("POST", kTokenPath,
                          FakeAnswer::text(R"({"error": "invalid_grant"})", 400));
         }},
        {"refreshTokenRevoked",
         [&] {
             test::await(googleKeychain.saveTokens(tokensExpiringIn(30), account.id));
             fake.enqueue("POST", kTokenPath,
                          FakeAnswer::text(R"({"error": "invalid_grant"})", 400));
         }},
        {"noTokensStored", [&] { test::await(googleKeychain.deleteTokens(account.id)); }},
    };
    for (const Case& c : cases) {
        account = test::await(store.addOrUpdateAccount(QStringLiteral("sub-1"),
                                                       QStringLiteral("ann@example.com"), {},
                                                       tokensExpiringIn(3600)));
        cacheOneEvent(600);
        c.arrange();
        auto s = source();
        EXPECT_EQ(sourceIds(ovra::test::await(s->fetchSignals())),
                  QStringList{QStringLiteral("cached")})
            << c.name;
        EXPECT_EQ(s->syncStatus(), SyncStatus::needsReauth()) << c.name;

        // Kept across a restart, and no request is made with the account any more.
        AccountManager restarted{persistence, googleKeychain, center, defaults, clock};
        EXPECT_EQ(restarted.account(account.id)->status, GoogleAccountStatus::needsReauth)
            << c.name;
        const qsizetype requests = fake.requests().size();
        auto next = source();
        const auto error = failureOf<SignalSourceError>(next->fetchSignals());
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), SignalSourceError::Kind::authExpired);
        EXPECT_EQ(next->syncStatus(), SyncStatus::needsReauth());
        EXPECT_EQ(fake.requests().size(), requests) << c.name;
    }
    // With nothing cached the refusal itself is the error.
    defaults.removeWithPrefix(QStringLiteral("cachedSignals_calendar_"));
    account = test::await(store.addOrUpdateAccount(
        QStringLiteral("sub-1"), QStringLiteral("ann@example.com"), {}, tokensExpiringIn(3600)));
    fake.enqueue("GET", kEventsPath, FakeAnswer::text("", 401));
    fake.enqueue("POST", kTokenPath, FakeAnswer::text(R"({"error": "invalid_grant"})", 400));
    const auto error = failureOf<SignalSourceError>(source()->fetchSignals());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SignalSourceError::Kind::authExpired);
}

TEST_F(CalendarSourceTest, aRefusalBeforeExpiryIsAnsweredByOneRefresh)
{
    // The stored token has an hour left, yet Calendar refuses it (revoked, or clocks apart).
    fake.enqueue("GET", kEventsPath, FakeAnswer::text("", 401));
    fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-renewed")));
    fake.enqueue("GET", kEventsPath, eventsAnswer({QStringLiteral("e1")}));
    auto s = source();
    EXPECT_EQ(sourceIds(ovra::test::await(s->fetchSignals())), QStringList{QStringLiteral("e1")});
    EXPECT_EQ(s->syncStatus(), SyncStatus::ok());
    EXPECT_EQ(tokenRequests().size(), 1);
    EXPECT_EQ(fake.requests("GET", kEventsPath).last().header("Authorization"), "Bearer a-renewed");
    EXPECT_EQ(stored().status, GoogleAccountStatus::ok);
}

TEST_F(CalendarSourceTest, aCancelledOrRemovedFetchLeavesNoCache)
{
    FakeAnswer slow = eventsAnswer({QStringLiteral("late")});
    slow.delay = std::chrono::milliseconds(300);
    fake.enqueue("GET", kEventsPath, slow);
    CancelToken sync;
    auto s = source();
    auto fetch = fetchUnlessCancelled(s, sync);
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRequests() == 1; }));
    sync.cancel();
    EXPECT_FALSE(ovra::test::await(std::move(fetch)).has_value());
    QTest::qWait(500); // past the held answer
    EXPECT_FALSE(hasCache());
    EXPECT_NE(s->syncStatus(), SyncStatus::ok());
    EXPECT_FALSE(stored().lastSyncAt);

    // The account is removed while its fetch is under way: the answer is not cached.
    fake.enqueue("GET", kEventsPath, slow);
    auto removedSource = source();
    auto running = removedSource->fetchSignals();
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventRequests() == 2; }));
    test::await(store.removeAccount(account.id));
    ovra::test::await(std::move(running));
    EXPECT_FALSE(hasCache());
}

TEST_F(CalendarSourceTest, theEngineStepSyncsEachEnabledAccount)
{
    const GoogleAccount locked = test::await(store.addOrUpdateAccount(
        QStringLiteral("sub-2"), QStringLiteral("bob@example.com"), {}, tokensExpiringIn(3600)));
    store.updateStatus(locked.id, GoogleAccountStatus::needsReauth);
    fake.enqueue("GET", kEventsPath, eventsAnswer({QStringLiteral("e1")}));

    SourceRegistry registry;
    registry.setAccountFactory(SyncProvider::googleCalendar,
                               std::make_shared<GoogleCalendarEngineSources>(
                                   store, googleKeychain, http, calendarBase(), defaults, clock));
    SourceHealthMap health;
    SourceSyncSteps steps(registry, health);
    const auto gathered =
        ovra::test::await(steps.syncProvider(SyncProvider::googleCalendar, CancelToken()));
    ASSERT_TRUE(gathered);
    EXPECT_EQ(sourceIds(*gathered), QStringList{QStringLiteral("e1")});
    EXPECT_EQ(health.status(QStringLiteral("calendar:") + json::uuidString(account.id)),
              SyncStatus::ok());
    EXPECT_EQ(health.status(QStringLiteral("calendar:") + json::uuidString(locked.id)),
              SyncStatus::needsReauth());
    EXPECT_EQ(eventRequests(), 1);
}
