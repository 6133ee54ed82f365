#include "CalendarAPIClient.h"

#include "APIError.h"
#include "Clock.h"
#include "Config.h"
#include "GoogleKeychainManager.h"
#include "HttpClient.h"
#include "Json.h"

#include <QUrlQuery>

namespace ovra {

namespace {

constexpr std::chrono::seconds kTimeout{60};

} // namespace

QString CalendarAPIClient::configuredBaseUrl()
{
    return Config::value(kBaseUrlKey, QStringLiteral("google.json")).value_or(kDefaultBaseUrl);
}

CalendarAPIClient::CalendarAPIClient(QUuid accountId, GoogleKeychainManager& keychain,
                                     HttpClient& http, QString baseUrl, const Clock& clock)
    : m_accountId(accountId), m_keychain(keychain), m_http(http), m_baseUrl(std::move(baseUrl)),
      m_clock(clock)
{}

QUrl CalendarAPIClient::eventsUrl(int days) const
{
    // Whole local days: a day with a clock change is 23 or 25 hours long.
    const QDateTime start = m_clock.startOfDay(m_clock.now());
    const QDateTime end = m_clock.addDays(start, days);
    QUrl url(m_baseUrl + QStringLiteral("/calendars/primary/events"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("timeMin"), json::toIso8601(start));
    query.addQueryItem(QStringLiteral("timeMax"), json::toIso8601(end));
    query.addQueryItem(QStringLiteral("singleEvents"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("orderBy"), QStringLiteral("startTime"));
    query.addQueryItem(QStringLiteral("maxResults"), QString::number(kMaxResults));
    url.setQuery(query);
    return url;
}

QCoro::Task<QList<CalendarEvent>> CalendarAPIClient::fetchEvents(int days, CancelToken cancel) const
{
    HttpRequest request;
    request.url = eventsUrl(days);
    request.timeout = kTimeout;
    const HttpResult result =
        co_await m_keychain.sendAuthorized(m_http, m_accountId, std::move(request), cancel);
    APIError::requireOk(result, QStringLiteral("Calendar"));
    co_return EventListResponse::fromJson(result.body).items.value_or(QList<CalendarEvent>{});
}

} // namespace ovra
