#include "GmailAPIClient.h"

#include "APIError.h"
#include "Config.h"
#include "GmailMessageFull.h"
#include "GmailMessageReader.h"
#include "GoogleKeychainManager.h"
#include "HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ovra {

namespace {

constexpr std::chrono::seconds kTimeout{60};

} // namespace

QString GmailAPIClient::configuredBaseUrl()
{
    return Config::value(kBaseUrlKey, QStringLiteral("google.json")).value_or(kDefaultBaseUrl);
}

GmailAPIClient::GmailAPIClient(QUuid accountId, GoogleKeychainManager& keychain, HttpClient& http,
                               QString baseUrl)
    : m_accountId(accountId), m_keychain(keychain), m_http(http), m_baseUrl(std::move(baseUrl))
{}

QCoro::Task<GmailFullMessage> GmailAPIClient::getMessage(QString id, CancelToken cancel) const
{
    HttpRequest request;
    // The id is one path segment whatever it holds.
    request.url = QUrl(m_baseUrl + QStringLiteral("/users/me/messages/") +
                           HttpClient::pathSegment(id) + QStringLiteral("?format=full"),
                       QUrl::StrictMode);
    request.timeout = kTimeout;
    const HttpResult result =
        co_await m_keychain.sendAuthorized(m_http, m_accountId, std::move(request), cancel);
    APIError::requireOk(result, QStringLiteral("Gmail"));
    co_return gmail::parseFullMessage(GmailMessageFull::fromJson(result.body));
}

QCoro::Task<QString> GmailAPIClient::createDraft(GmailDraft draft, CancelToken cancel) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_baseUrl + QStringLiteral("/users/me/drafts"));
    request.headers = {{"Content-Type", "application/json"}};
    request.body = draft.requestBody();
    request.timeout = kTimeout;
    const HttpResult result =
        co_await m_keychain.sendAuthorized(m_http, m_accountId, std::move(request), cancel);
    APIError::requireOk(result, QStringLiteral("Gmail"));
    const QJsonValue id = QJsonDocument::fromJson(result.body).object().value(QStringLiteral("id"));
    if (!id.isString())
        throw APIError::invalidResponse();
    co_return id.toString();
}

} // namespace ovra
