#include "MicrosoftAPIClient.h"

#include "Clock.h"
#include "Config.h"
#include "GraphReply.h"
#include "Json.h"
#include "Log.h"
#include "MicrosoftAPIError.h"

#include <QUrlQuery>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("MicrosoftAPI");

const QString kMessageFields = QStringLiteral(
    "id,subject,bodyPreview,from,toRecipients,ccRecipients,receivedDateTime,importance,"
    "hasAttachments,isRead,webLink");

// Graph refuses "$orderby" on a property its "$filter" does not name first
// (InefficientFilter); a bound that every message passes keeps the filter's meaning.
const QString kReceivedAtAll = QStringLiteral("receivedDateTime ge 1900-01-01T00:00:00Z");

using Query = MicrosoftAPIClient::Query;

HttpHeaders bearerHeaders(const QString& token)
{
    return {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
}

Query unreadQuery(int top)
{
    return {{QStringLiteral("$filter"), kReceivedAtAll + QStringLiteral(" and isRead eq false")},
            {QStringLiteral("$top"), QString::number(top)},
            {QStringLiteral("$orderby"), QStringLiteral("receivedDateTime desc")},
            {QStringLiteral("$select"), kMessageFields}};
}

Query flaggedQuery(int top)
{
    return {{QStringLiteral("$filter"),
             kReceivedAtAll + QStringLiteral(" and flag/flagStatus eq 'flagged'")},
            {QStringLiteral("$top"), QString::number(top)},
            {QStringLiteral("$orderby"), QStringLiteral("receivedDateTime desc")},
            {QStringLiteral("$select"), kMessageFields + QStringLiteral(",flag")}};
}

Query eventsQuery(const Clock& clock, int days)
{
    const QDateTime now = clock.now();
    // The same wall-clock time `days` calendar days on, across a daylight-saving change too.
    QDateTime end = clock.addDays(now, days);
    if (!end.isValid())
        end = now;
    return {{QStringLiteral("startDateTime"), json::toIso8601(now)},
            {QStringLiteral("endDateTime"), json::toIso8601(end)},
            {QStringLiteral("$top"), QString::number(MicrosoftAPIClient::kEventPageSize)},
            {QStringLiteral("$orderby"), QStringLiteral("start/dateTime")},
            {QStringLiteral("$select"),
             QStringLiteral("id,subject,bodyPreview,start,end,location,organizer,attendees,"
                            "webLink,importance,isOnlineMeeting,onlineMeetingUrl,isCancelled")}};
}

Query chatsQuery(int top)
{
    return {
        {QStringLiteral("$top"), QString::number(top)},
        {QStringLiteral("$expand"), QStringLiteral("lastMessagePreview")},
        {QStringLiteral("$orderby"), QStringLiteral("lastMessagePreview/createdDateTime desc")}};
}

/// The reply's list, logged as `fetched` (its count for %1); a reply that does not decode is
/// logged after `failed` and thrown on.
template <typename T, typename F>
QList<T> decodeLogged(const QByteArray& body, F decode, const QString& fetched,
                      const QString& failed)
{
    try {
        const auto list = graphReply::decodeValueList<T>(body, decode);
        log::info(kComponent, fetched.arg(list.size()));
        return list;
    } catch (const DecodeError& e) {
        log::error(kComponent, failed + e.what());
        throw;
    }
}

} // namespace

QUrl MicrosoftAPIClient::configuredBaseUrl()
{
    return QUrl(Config::value(QStringLiteral("MICROSOFT_GRAPH_URL")).value_or(kDefaultBaseUrl));
}

MicrosoftAPIClient::MicrosoftAPIClient(HttpClient& http, const Clock& clock, QUrl baseUrl,
                                       MicrosoftAccount account, QString accessToken,
                                       CancelToken cancel)
    : m_http(http), m_clock(clock), m_baseUrl(std::move(baseUrl)), m_account(std::move(account)),
      m_accessToken(std::move(accessToken)), m_cancel(std::move(cancel))
{}

QCoro::Task<QByteArray> MicrosoftAPIClient::send(QString path, Query query, CancelToken cancel)
{
    QUrl url(m_baseUrl.toString(QUrl::StripTrailingSlash) + path, QUrl::StrictMode);
    if (!url.isValid() || path.isEmpty())
        throw MicrosoftAPIError::of(MicrosoftAPIError::Case::invalidURL);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto& [name, value] : std::as_const(query))
            items.addQueryItem(name, value);
        url.setQuery(items);
    }
    HttpRequest request;
    request.url = url;
    request.headers = bearerHeaders(m_accessToken);
    request.timeout = std::chrono::seconds(30);
    const HttpResult reply = co_await m_http.send(std::move(request), cancel);
    if (reply.isTransportError())
        throw HttpClient::transportFailure(*reply.error);
    if (reply.isSuccess())
        co_return reply.body;
    const int status = reply.status;
    if (status != 401 && status != 403 && status != 404 && status != 429) {
        log::error(kComponent, QStringLiteral("Error %1").arg(status));
        // Graph's error text may quote what was asked for: kept out of the normal log.
        log::debug(kComponent, QStringLiteral("Error body: ") + QString::fromUtf8(reply.body));
    }
    throw MicrosoftAPIError::fromStatus(status);
}

QCoro::Task<QList<OutlookMessage>> MicrosoftAPIClient::fetchUnreadEmails(int top)
{
    return fetchUnread(top, m_cancel);
}

QCoro::Task<QList<OutlookMessage>> MicrosoftAPIClient::fetchUnread(int top, CancelToken cancel)
{
    const QByteArray body =
        co_await send(QStringLiteral("/me/mailFolders/inbox/messages"), unreadQuery(top), cancel);
    co_return decodeLogged<OutlookMessage>(body, &OutlookMessage::fromJson,
                                           QStringLiteral("Fetched %1 unread emails"),
                                           QStringLiteral("Failed to decode emails: "));
}

QCoro::Task<QList<OutlookMessage>> MicrosoftAPIClient::fetchFlagged(int top, CancelToken cancel)
{
    const QByteArray body =
        co_await send(QStringLiteral("/me/messages"), flaggedQuery(top), cancel);
    co_return decodeLogged<OutlookMessage>(body, &OutlookMessage::fromJson,
                                           QStringLiteral("Fetched %1 flagged emails"),
                                           QStringLiteral("Failed to decode flagged emails: "));
}

QCoro::Task<QList<MSCalendarEvent>> MicrosoftAPIClient::fetchEvents(int days, CancelToken cancel)
{
    const QByteArray body =
        co_await send(QStringLiteral("/me/calendarView"), eventsQuery(m_clock, days), cancel);
    co_return decodeLogged<MSCalendarEvent>(body, &MSCalendarEvent::fromJson,
                                            QStringLiteral("Fetched %1 calendar events"),
                                            QStringLiteral("Failed to decode events: "));
}

QCoro::Task<QList<MSTeamsChat>> MicrosoftAPIClient::fetchChats(int top, CancelToken cancel)
{
    const QByteArray body = co_await send(QStringLiteral("/me/chats"), chatsQuery(top), cancel);
    co_return decodeLogged<MSTeamsChat>(body, &MSTeamsChat::fromJson,
                                        QStringLiteral("Fetched %1 Teams chats"),
                                        QStringLiteral("Failed to decode chats: "));
}

QCoro::Task<QList<MSTeamsChat>> MicrosoftAPIClient::fetchChatsTolerant(CancelToken cancel)
{
    try {
        co_return co_await fetchChats(kChatPageSize, cancel);
    } catch (const std::exception& e) {
        log::error(kComponent, QStringLiteral("Teams chats not available: ") + e.what());
    }
    co_return QList<MSTeamsChat>{};
}

QCoro::Task<MicrosoftFetchResult> MicrosoftAPIClient::fetchAll()
{
    // The four run at once; a failure of one of the first three calls the others off.
    const CancelToken siblings;
    QObject link;
    m_cancel.onCancel(&link, [siblings] { siblings.cancel(); });
    auto unread = fetchUnread(kUnreadPageSize, siblings);
    auto flagged = fetchFlagged(kFlaggedPageSize, siblings);
    auto events = fetchEvents(kCalendarDays, siblings);
    auto chats = fetchChatsTolerant(siblings);

    MicrosoftFetchResult result;
    QList<OutlookMessage> flaggedList;
    std::exception_ptr failure;
    const auto note = [&](std::exception_ptr error) {
        if (!failure)
            failure = error;
        siblings.cancel();
    };
    try {
        result.emails = co_await std::move(unread);
    } catch (...) {
        note(std::current_exception());
    }
    try {
        flaggedList = co_await std::move(flagged);
    } catch (...) {
        note(std::current_exception());
    }
    try {
        result.events = co_await std::move(events);
    } catch (...) {
        note(std::current_exception());
    }
    result.chats = co_await std::move(chats);
    if (failure)
        std::rethrow_exception(failure);

    QSet<QString> unreadIds;
    for (const OutlookMessage& message : std::as_const(result.emails))
        unreadIds.insert(message.id);
    for (OutlookMessage& message : flaggedList) {
        if (!unreadIds.contains(message.id))
            result.emails.append(std::move(message));
    }
    log::info(kComponent, QStringLiteral("Total: %1 emails, %2 events, %3 chats")
                              .arg(result.emails.size())
                              .arg(result.events.size())
                              .arg(result.chats.size()));
    co_return result;
}

} // namespace ovra
