#pragma once

#include "CancelToken.h"
#include "HttpClient.h"
#include "MicrosoftAccount.h"
#include "MicrosoftFetchResult.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

namespace ovra {

class Clock;

/// Reads one account's Outlook mail, calendar and Teams chats from Microsoft Graph v1.0 with a
/// bearer token; made for one fetch. Never retries and never refreshes the token.
class MicrosoftAPIClient
{
public:
    using Query = QList<QPair<QString, QString>>;

    static inline const QString kDefaultBaseUrl =
        QStringLiteral("https://graph.microsoft.com/v1.0");
    /// MICROSOFT_GRAPH_URL from the configuration, else Graph itself.
    static QUrl configuredBaseUrl();
    static constexpr int kUnreadPageSize = 30;
    static constexpr int kFlaggedPageSize = 20;
    static constexpr int kCalendarDays = 3;
    static constexpr int kChatPageSize = 15;
    /// Graph's calendar view pages ten events by default; three busy days hold more.
    static constexpr int kEventPageSize = 100;

    /// `cancel` aborts the requests in flight (the sync was called off).
    MicrosoftAPIClient(HttpClient& http, const Clock& clock, QUrl baseUrl, MicrosoftAccount account,
                       QString accessToken, CancelToken cancel = {});

    QCoro::Task<QList<OutlookMessage>> fetchUnreadEmails(int top);
    /// The four requests at once. A failed chat request gives no chats; any other failure
    /// fails the whole fetch (the first in the order unread, flagged, events).
    QCoro::Task<MicrosoftFetchResult> fetchAll();
    /// GET `path` below the base URL; the body of a 2xx reply. Throws MicrosoftAPIError for
    /// other statuses, and an Error of kind network, timeout or cancelled when no reply came.
    QCoro::Task<QByteArray> send(QString path, Query query, CancelToken cancel);

private:
    QCoro::Task<QList<MSTeamsChat>> fetchChatsTolerant(CancelToken cancel);
    QCoro::Task<QList<OutlookMessage>> fetchUnread(int top, CancelToken cancel);
    QCoro::Task<QList<OutlookMessage>> fetchFlagged(int top, CancelToken cancel);
    QCoro::Task<QList<MSCalendarEvent>> fetchEvents(int days, CancelToken cancel);
    QCoro::Task<QList<MSTeamsChat>> fetchChats(int top, CancelToken cancel);

    HttpClient& m_http;
    const Clock& m_clock;
    QUrl m_baseUrl;
    MicrosoftAccount m_account;
    QString m_accessToken;
    CancelToken m_cancel;
};

} // namespace ovra
