#include "OAuthExchange.h"

#include "Clock.h"
#include "HttpClient.h"
#include "OAuthFailure.h"
#include "OAuthProvider.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace ovra::server {

namespace {
constexpr int kTimeoutMs = 30000;

// The provider's own short error text ("invalid_grant"), never its whole body.
QString providerError(const QByteArray& body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue error = object.value("error");
    QString text = error.isString() ? error.toString() : error.toObject().value("code").toString();
    text.truncate(80);
    return text;
}
} // namespace

OAuthExchange::OAuthExchange(QNetworkAccessManager& network, const Clock& clock,
                             int deadlineSeconds)
    : m_network(network), m_clock(clock), m_deadlineMs(deadlineSeconds * 1000)
{}

QCoro::Task<ProviderAccount> OAuthExchange::connect(const OAuthProvider& provider, QString code,
                                                    QUrl redirectUri, QByteArray verifier,
                                                    QString service)
{
    // The browser, this coroutine and a connection wait on the provider: its answers get one
    // deadline in all, which a trickle of bytes does not push back.
    const QDeadlineTimer deadline(m_deadlineMs);
    const QJsonObject granted = co_await tokens(provider, code, redirectUri, verifier, deadline);
    QJsonObject who;
    const QString accessToken = granted.value("access_token").toString();
    if (provider.identity != OAuthProvider::Identity::InTokenAnswer && !accessToken.isEmpty())
        who = co_await identity(provider, accessToken, deadline);
    co_return provider.account(provider, granted, who, service, m_clock.now());
}

QCoro::Task<QJsonObject> OAuthExchange::tokens(const OAuthProvider& provider, const QString& code,
                                               const QUrl& redirectUri, const QByteArray& verifier,
                                               QDeadlineTimer deadline)
{
    QNetworkRequest request(provider.tokenUrl);
    QByteArray body;
    const QString redirect = redirectUri.toString(QUrl::FullyEncoded);
    const bool basic = provider.clientAuth == OAuthProvider::ClientAuth::Basic;
    if (basic) {
        request.setRawHeader(
            "Authorization",
            "Basic " + (provider.clientId + ':' + provider.clientSecret).toUtf8().toBase64());
    }
    if (provider.jsonTokenRequest) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QJsonObject fields{{"grant_type", "authorization_code"}, {"code", code}};
        if (provider.sendsRedirectUri)
            fields.insert("redirect_uri", redirect);
        body = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QList<QPair<QString, QString>> form{{"grant_type", "authorization_code"}, {"code", code}};
        if (provider.sendsRedirectUri)
            form.append({"redirect_uri", redirect});
        if (!basic) {
            form.append({"client_id", provider.clientId});
            if (!provider.clientSecret.isEmpty())
                form.append({"client_secret", provider.clientSecret});
        }
        if (provider.scopeInTokenRequest)
            form.append({"scope", provider.scopes});
        if (!verifier.isEmpty())
            form.append({"code_verifier", QString::fromLatin1(verifier)});
        body = HttpClient::formEncode(form);
    }
    co_return co_await send(request, "POST", body, provider.title, "token_exchange_failed",
                            deadline);
}

QCoro::Task<OAuthExchange::Refreshed> OAuthExchange::refresh(const OAuthProvider& provider,
                                                             QString refreshToken)
{
    QNetworkRequest request(provider.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QList<QPair<QString, QString>> form{{"grant_type", "refresh_token"},
                                        {"refresh_token", refreshToken},
                                        {"client_id", provider.clientId}};
    if (!provider.clientSecret.isEmpty())
        form.append({"client_secret", provider.clientSecret});
    if (!provider.scopes.isEmpty())
        form.append({"scope", provider.scopes});
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network.post(request, HttpClient::formEncode(form)),
        [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw OAuthFailure{"token_refresh_failed", provider.title + " could not be reached."};
    const QByteArray answer = reply->readAll();
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    if (status.toInt() == 200 && object.value("access_token").isString())
        co_return Refreshed{false, object};
    // The refresh token itself was refused: only connecting again helps.
    if (providerError(answer) == QLatin1String("invalid_grant"))
        co_return Refreshed{true, {}};
    throw OAuthFailure{
        "token_refresh_failed",
        QStringLiteral("%1 answered HTTP %2.").arg(provider.title).arg(status.toInt())};
}

QCoro::Task<QJsonObject> OAuthExchange::identity(const OAuthProvider& provider,
                                                 const QString& accessToken,
                                                 QDeadlineTimer deadline)
{
    QNetworkRequest request(provider.userInfoUrl);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (provider.identity == OAuthProvider::Identity::Post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        co_return co_await send(request, "POST", provider.identityQuery, provider.title,
                                "account_lookup_failed", deadline);
    }
    co_return co_await send(request, "GET", {}, provider.title, "account_lookup_failed", deadline);
}

QCoro::Task<QJsonObject> OAuthExchange::send(QNetworkRequest request, QByteArray method,
                                             QByteArray body, QString title, QString reason,
                                             QDeadlineTimer deadline)
{
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network.sendCustomRequest(request, method, body),
        [](QNetworkReply* r) { r->deleteLater(); });
    bool late = false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, reply.get(), [&late, pending = reply.get()] {
        late = true;
        pending->abort();
    });
    giveUp.start(std::chrono::milliseconds(deadline.remainingTime()));
    co_await reply.get();
    if (late)
        throw OAuthFailure{reason, title + QStringLiteral(" did not answer in time.")};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw OAuthFailure{reason, title + QStringLiteral(" could not be reached.")};
    const QByteArray answer = reply->readAll();
    if (status.toInt() != 200) {
        const QString error = providerError(answer);
        throw OAuthFailure{reason, QStringLiteral("%1 answered HTTP %2%3.")
                                       .arg(title)
                                       .arg(status.toInt())
                                       .arg(error.isEmpty() ? QString() : " (" + error + ')')};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    if (!doc.isObject())
        throw OAuthFailure{reason, title + QStringLiteral(" answered something other than JSON.")};
    co_return doc.object();
}

} // namespace ovra::server
