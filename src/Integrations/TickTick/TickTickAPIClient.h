#pragma once

#include "CancelToken.h"
#include "TickTickAccount.h"
#include "TickTickProject.h"
#include "TickTickTask.h"

#include <QCoro/QCoroTask>
#include <QUrl>

namespace ovra {

class HttpClient;

/// Reads one TickTick account's projects and open tasks through the Open API v1. Made for one
/// sync; keeps no state, never retries, never writes. Throws TickTickAPIError, DecodeError or
/// the transport's Error.
class TickTickAPIClient
{
public:
    static inline const QString kDefaultBaseUrl =
        QStringLiteral("https://api.ticktick.com/open/v1");

    /// TICKTICK_API_URL from the configuration, else the public API.
    static QUrl configuredBaseUrl();

    TickTickAPIClient(HttpClient& http, QUrl baseUrl, TickTickAccount account, QString accessToken,
                      CancelToken cancel = {});

    QCoro::Task<QList<TickTickProject>> fetchProjects();
    QCoro::Task<QList<TickTickTask>> fetchTasks(QString projectId);
    QCoro::Task<QList<TickTickTask>> fetchInboxTasks();
    /// The open tasks of the inbox, then of each project in order, each id once, one request
    /// after another. A project (or the inbox) that fails otherwise is skipped, but a refused
    /// token or a rate limit on any request fails the whole: half a list is no sync.
    QCoro::Task<QList<TickTickTask>> fetchAllIncompleteTasks();

    const QString& accessToken() const { return m_accessToken; }

private:
    QCoro::Task<QByteArray> performRequest(QUrl url);

    HttpClient& m_http;
    QUrl m_baseUrl;
    TickTickAccount m_account;
    QString m_accessToken;
    CancelToken m_cancel;
};

} // namespace ovra
