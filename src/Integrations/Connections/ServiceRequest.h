#pragma once

#include "CancelToken.h"
#include "HttpClient.h"

#include <QCoro/QCoroTask>

/// One bearer-authorised request of a task service's API client (Linear, Todoist, TickTick).
namespace ovra::serviceRequest {

/// Base URL `key` from the configuration (environment or secrets file), else `fallback`.
QUrl configuredBaseUrl(const QString& key, const QString& fallback);
/// `base` followed by `path` (already encoded); ServiceAPIError::invalidURL when that is no URL.
QUrl join(const QUrl& base, const QString& path);
/// Sends `method` to `url` with the token, then `headers`, and, when given, a JSON body, in 30 s;
/// a transport failure throws our Error. Returns the reply, whatever its status.
QCoro::Task<HttpResult> send(HttpClient& http, QByteArray method, QUrl url, QString accessToken,
                             QByteArray jsonBody = {}, CancelToken cancel = {},
                             HttpHeaders headers = {});
/// The body of a 2xx reply; otherwise throws ServiceAPIError::fromStatus. A status without a
/// case of its own is logged as "Error <status>"; the body is not: it may quote the user's items.
QByteArray successBody(const HttpResult& reply, const QString& component);

} // namespace ovra::serviceRequest
