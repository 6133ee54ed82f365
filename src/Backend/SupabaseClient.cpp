#include "SupabaseClient.h"

#include "Log.h"
#include "RealtimeClient.h"
#include "SessionRefusal.h"
#include "SupabaseAuth.h"
#include "SupabaseError.h"

#include <QJsonDocument>

namespace ovra {

SupabaseClient::SupabaseClient(QUrl baseUrl, QString anonKey, SessionStorage& storage,
                               HttpClient& http, Clock& clock, QObject* parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_anonKey(std::move(anonKey)), m_http(http),
      m_auth(std::make_unique<SupabaseAuth>(*this, storage, clock)),
      m_realtime(std::make_unique<RealtimeClient>(*this))
{
    connect(m_auth.get(), &SupabaseAuth::accessTokenChanged, m_realtime.get(),
            &RealtimeClient::setAccessToken);
}

SupabaseClient::~SupabaseClient()
{
    // Requests still in flight end now as cancelled, while the services they report to exist.
    m_lifetime.cancel();
}

SupabaseQuery SupabaseClient::from(const QString& table)
{
    return SupabaseQuery(*this, table);
}

RealtimeChannel* SupabaseClient::channel(const QString& name)
{
    return m_realtime->channel(name);
}

QCoro::Task<SupabaseResponse> SupabaseClient::invoke(QString name, QJsonValue body,
                                                     Headers extraHeaders)
{
    QStringList segments;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(HttpClient::pathSegment(part));
    Headers headers{{"Content-Type", "application/json"}};
    headers += extraHeaders;
    const QByteArray bytes = body.isArray()
                                 ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    co_return co_await sendAsUser(
        "POST", endpoint(QStringLiteral("functions/v1/") + segments.join('/')), headers, bytes);
}

QUrl SupabaseClient::endpoint(const QString& path,
                              const QList<QPair<QString, QString>>& query) const
{
    // `path` arrives with its segments already encoded; values of `query` are encoded here.
    QByteArray url =
        m_baseUrl.toEncoded(QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment);
    url += '/' + path.toUtf8();
    for (qsizetype i = 0; i < query.size(); ++i) {
        url += i == 0 ? '?' : '&';
        url += QUrl::toPercentEncoding(query[i].first) + '=' +
               QUrl::toPercentEncoding(query[i].second);
    }
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QCoro::Task<QString> SupabaseClient::userToken()
{
    // Copies are returned: QCoro 0.8 moves from a returned lvalue.
    const auto signedIn = m_auth->currentSession();
    if (!signedIn)
        co_return QString(m_anonKey);
    try {
        const SupabaseSession session = co_await m_auth->session();
        co_return QString(session.accessToken);
    } catch (const SupabaseError&) {
        // The refresh got no answer: the request is sent with the token we have and fails or
        // succeeds on its own. A session that ended meanwhile sends it as nobody else.
        if (!m_auth->holdsAccessToken(signedIn->accessToken))
            throw;
        co_return QString(m_auth->currentSession()->accessToken);
    }
}

QCoro::Task<SupabaseResponse> SupabaseClient::sendAsUser(QByteArray method, QUrl url,
                                                         Headers headers, QByteArray body)
{
    // Arguments of awaited calls are named: g++ 12 mishandles temporaries there.
    const QString token = co_await userToken();
    const Headers asUser = headersWithToken(token) + headers;
    auto response = co_await send(method, url, asUser, body);
    if (token == m_anonKey || !refusesAccessToken(response.status, response.body))
        co_return response;
    // The token was refused (the session may have ended elsewhere): one refresh tells, and
    // ends the session if the auth service refuses it too.
    const std::optional<QString> renewed = co_await m_auth->renewRefusedToken(token);
    if (!renewed)
        co_return response;
    const Headers renewedHeaders = headersWithToken(*renewed) + headers;
    co_return co_await send(method, url, renewedHeaders, body);
}

SupabaseClient::Headers SupabaseClient::anonHeaders() const
{
    return headersWithToken(m_anonKey);
}

SupabaseClient::Headers SupabaseClient::headersWithToken(const QString& token) const
{
    return {{"apikey", m_anonKey.toUtf8()}, {"Authorization", "Bearer " + token.toUtf8()}};
}

QCoro::Task<SupabaseResponse> SupabaseClient::send(QByteArray method, QUrl url, Headers headers,
                                                   QByteArray body)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    const HttpResult result = co_await m_http.send(std::move(request), m_lifetime);
    if (result.isTransportError())
        throw SupabaseError::network(HttpClient::errorName(*result.error));
    co_return SupabaseResponse{result.status, result.body};
}

} // namespace ovra
