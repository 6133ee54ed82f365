#pragma once

#include "SupabaseQuery.h"
#include "SupabaseResponse.h"

#include "HttpClient.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <memory>

namespace ovra {

class Clock;
class RealtimeChannel;
class RealtimeClient;
class SessionStorage;
class SupabaseAuth;

/// Our client of the hosted back end's protocol: auth, tables, realtime row changes and
/// functions, all under one base URL with the project's anon key.
class SupabaseClient : public QObject
{
    Q_OBJECT
public:
    using Headers = HttpHeaders;

    SupabaseClient(QUrl baseUrl, QString anonKey, SessionStorage& storage, HttpClient& http,
                   Clock& clock, QObject* parent = nullptr);
    ~SupabaseClient() override;

    QUrl baseUrl() const { return m_baseUrl; }
    QString anonKey() const { return m_anonKey; }

    SupabaseAuth& auth() { return *m_auth; }
    RealtimeClient& realtime() { return *m_realtime; }

    /// A query on `table` ("users", "connected_accounts", ...).
    SupabaseQuery from(const QString& table);
    /// The realtime channel `name`; the same object until it is unsubscribed.
    RealtimeChannel* channel(const QString& name);
    /// Calls the function at "/functions/v1/<name>" with a JSON body and returns its answer
    /// (any status). `name` may hold sub-paths ("ai-proxy/chat").
    QCoro::Task<SupabaseResponse> invoke(QString name, QJsonValue body, Headers extraHeaders = {});

    /// "<base>/<service path>" with `query` encoded (used by the services of this client).
    QUrl endpoint(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;
    /// The apikey header and the anon key as bearer.
    Headers anonHeaders() const;
    /// The apikey header and `token` as bearer.
    Headers headersWithToken(const QString& token) const;
    /// Sends one request; throws SupabaseError::network when no answer arrives.
    QCoro::Task<SupabaseResponse> send(QByteArray method, QUrl url, Headers headers,
                                       QByteArray body = {});
    /// Sends one request as the signed-in user (the anon key when signed out), with `headers`
    /// added; a refused access token is renewed once and the request sent again. Throws
    /// SupabaseError::network when no answer arrives, and SupabaseError when the session ends
    /// before the request is sent.
    QCoro::Task<SupabaseResponse> sendAsUser(QByteArray method, QUrl url, Headers headers,
                                             QByteArray body = {});

private:
    /// The signed-in user's access token, refreshed first when about to expire; else the anon
    /// key. Throws SupabaseError when the session ends while its token is renewed.
    QCoro::Task<QString> userToken();

    QUrl m_baseUrl;
    QString m_anonKey;
    HttpClient& m_http;
    /// Cancelled when the client goes away, so no request outlives it.
    CancelToken m_lifetime;
    std::unique_ptr<SupabaseAuth> m_auth;
    std::unique_ptr<RealtimeClient> m_realtime;
};

} // namespace ovra
