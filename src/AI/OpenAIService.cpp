#include "OpenAIService.h"

#include "AIKeychain.h"
#include "AIServiceError.h"
#include "Async.h"
#include "BriefPrompt.h"
#include "ChatClient.h"
#include "Clock.h"
#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "ReflectionPrompt.h"
#include "SessionRefusal.h"
#include "Signal.h"
#include "SummaryPrompt.h"
#include "SupabaseAuth.h"
#include "SupabaseConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("OpenAIService");
constexpr int kSummaryTokens = 300;
constexpr int kTextTokens = 150;
constexpr int kTestTokens = 5;

using Kind = AIServiceError::Kind;

/// "Retry-After" as whole seconds; anything but an optionally signed decimal is no value.
std::optional<qint64> retryAfter(const QByteArray& header)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = QString::fromLatin1(header);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

/// The "error"."message" of a failing answer, else "HTTP <status>".
QString errorMessage(const HttpResult& result)
{
    const QJsonDocument doc = QJsonDocument::fromJson(result.body);
    const QJsonValue message =
        doc.object().value(QStringLiteral("error"))[QStringLiteral("message")];
    if (!result.body.isEmpty() && doc.isObject() && message.isString())
        return message.toString();
    return QStringLiteral("HTTP %1").arg(result.status);
}

AIServiceError transportError(const HttpResult& result)
{
    switch (*result.error) {
    case TransportError::Cancelled:
        return AIServiceError::simple(Kind::cancelled);
    case TransportError::Timeout:
        return AIServiceError::simple(Kind::timeout);
    case TransportError::Offline:
    case TransportError::Other:
        break;
    }
    return AIServiceError::networkError(HttpClient::errorName(*result.error));
}

} // namespace

QCoro::Task<AIProxyEndpoint> OpenAIService::configuredEndpoint(SupabaseAuth& auth)
{
    AIProxyEndpoint endpoint{SupabaseConfig::url(), SupabaseConfig::anonKey(),
                             SupabaseConfig::isConfigured(), std::nullopt};
    if (!endpoint.isConfigured)
        co_return endpoint;
    co_return co_await withUserToken(auth, endpoint);
}

OpenAIService::OpenAIService(HttpClient& http, const AIKeychain& keychain, const Clock& clock,
                             EndpointProvider endpoint)
    : m_chat(http), m_keychain(keychain), m_clock(clock), m_endpoint(std::move(endpoint))
{}

QCoro::Task<AIProxyEndpoint> OpenAIService::withUserToken(SupabaseAuth& auth,
                                                          AIProxyEndpoint endpoint)
{
    try {
        endpoint.auth = &auth;
        if (auth.currentSession())
            endpoint.userToken = (co_await auth.session()).accessToken;
    } catch (const std::exception&) {
        // No usable session: the back end refuses the call as unauthorised.
    }
    co_return endpoint;
}

void OpenAIService::checkPrecondition(const AIProxyEndpoint& endpoint) const
{
    if (!m_keychain.hasAPIKey() && !endpoint.isConfigured)
        throw AIServiceError::simple(Kind::notConfigured);
}

QCoro::Task<HttpResult> OpenAIService::send(AIProxyEndpoint endpoint, ChatMessages messages,
                                            int maxTokens)
{
    ChatRequest request;
    // Appended as text: a base URL ending in "/" keeps its slash.
    request.url = QUrl(endpoint.baseUrl.toString() + QString::fromLatin1(kProxyPath));
    request.headers = {{"Authorization", "Bearer " + endpoint.anonKey.toUtf8()}};
    if (endpoint.userToken)
        request.headers.append({"x-user-token", endpoint.userToken->toUtf8()});
    request.model = QString::fromLatin1(kModel);
    request.messages = std::move(messages);
    request.maxTokens = maxTokens;
    request.temperature = 0.3;
    request.stream = false;
    request.timeout = kTimeout;
    ChatRequest again = request;
    HttpResult result = co_await m_chat.send(std::move(request));
    if (!endpoint.userToken || !endpoint.auth || !refusesAccessToken(result.status, result.body))
        co_return result;
    // The user's token was refused (the session may have ended elsewhere): one refresh tells,
    // and ends the session if the auth service refuses it too.
    const std::optional<QString> renewed =
        co_await endpoint.auth->renewRefusedToken(*endpoint.userToken);
    if (!renewed)
        co_return result;
    for (auto& [name, value] : again.headers) {
        if (name == "x-user-token")
            value = renewed->toUtf8();
    }
    co_return co_await m_chat.send(std::move(again));
}

void OpenAIService::validateResponse(const HttpResult& result)
{
    if (result.isTransportError())
        throw transportError(result);
    const int status = result.status;
    if (status >= 200 && status < 300)
        return;
    if (status == 429)
        throw AIServiceError::rateLimited(retryAfter(result.header("Retry-After")));
    if (status == 401)
        throw AIServiceError::simple(Kind::invalidAPIKey);
    if (status >= 500 && status < 600)
        throw AIServiceError::networkError(QStringLiteral("OpenAI error %1").arg(status), status);
    throw AIServiceError::networkError(errorMessage(result), status);
}

QString OpenAIService::contentOf(const QByteArray& body)
{
    std::optional<QString> content = ChatClient::content(body);
    if (!content)
        throw AIServiceError::simple(Kind::invalidResponse);
    return *std::move(content);
}

AISummaryResult OpenAIService::parseSummaryJSON(const QString& content)
{
    const QString cleaned = ChatClient::stripCodeFences(content);
    QString problem;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(cleaned.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        problem = parseError.errorString();
    } else if (!doc.isObject()) {
        problem = QStringLiteral("not an object");
    } else {
        try {
            return AISummaryResult::fromJson(doc.object());
        } catch (const DecodeError& e) {
            problem = e.path + QStringLiteral(": ") + e.message;
        }
    }
    log::info(kComponent, QStringLiteral("JSON parsing error: ") + problem);
    // The content describes the user's item, so only its fingerprint is logged.
    log::info(kComponent, QStringLiteral("Raw content: ") + redact::text(cleaned));
    throw AIServiceError::parsingFailed(content);
}

QCoro::Task<AISummaryResult> OpenAIService::summarizeItem(Signal signal, PartialHandler onPartial)
{
    const AIProxyEndpoint endpoint = co_await m_endpoint();
    checkPrecondition(endpoint);
    ChatMessages messages = SummaryPrompt(m_clock).buildSummaryMessages(signal);
    const AISummaryResult result = co_await requestSummary(std::move(messages), 0);
    if (onPartial) {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [onPartial, text = result.summary] { onPartial(text); });
    }
    co_return result;
}

QCoro::Task<AISummaryResult> OpenAIService::requestSummary(ChatMessages messages, int attempt)
{
    std::optional<AIServiceError> failure;
    try {
        // Awaited apart: g++ 12 destroys a coroutine argument made by a nested co_await twice.
        const AIProxyEndpoint endpoint = co_await m_endpoint();
        const HttpResult result = co_await send(endpoint, messages, kSummaryTokens);
        validateResponse(result);
        co_return parseSummaryJSON(contentOf(result.body));
    } catch (const AIServiceError& e) {
        failure = e;
    }
    const bool rateLimited = failure->kind() == Kind::rateLimited;
    if (attempt >= kMaxRetries || (!rateLimited && failure->kind() != Kind::parsingFailed))
        throw *failure;
    if (rateLimited) {
        // Fixed back-off; the server's Retry-After is only reported.
        log::info(
            kComponent,
            QStringLiteral("Rate limited, waiting %1s...").arg(double(1 << attempt), 0, 'f', 1));
        co_await async::sleep(m_retryBaseDelay * (1 << attempt));
    } else {
        log::info(kComponent, QStringLiteral("Parsing failed, retrying with stricter prompt..."));
        messages.append(ChatMessage::user(SummaryPrompt::kStricterRetryMessage));
    }
    co_return co_await requestSummary(std::move(messages), attempt + 1);
}

QCoro::Task<QString> OpenAIService::requestText(ChatMessages messages)
{
    const AIProxyEndpoint endpoint = co_await m_endpoint();
    checkPrecondition(endpoint);
    const HttpResult result = co_await send(endpoint, std::move(messages), kTextTokens);
    validateResponse(result);
    co_return contentOf(result.body).trimmed();
}

QCoro::Task<QString> OpenAIService::generateMorningBrief(QList<FocusItem> items)
{
    ChatMessages messages = BriefPrompt(m_clock).buildBriefMessages(items);
    co_return co_await requestText(std::move(messages));
}

QCoro::Task<QString> OpenAIService::generateEveningReflection(QList<CompletedItem> items)
{
    ChatMessages messages = ReflectionPrompt(m_clock).buildReflectionMessages(items);
    co_return co_await requestText(std::move(messages));
}

QCoro::Task<AIConnectionStatus> OpenAIService::testConnection()
{
    const AIProxyEndpoint endpoint = co_await m_endpoint();
    if (!m_keychain.hasAPIKey() && !endpoint.isConfigured)
        co_return AIConnectionStatus{AIConnectionStatus::Kind::notConfigured, {}};
    ChatMessages messages;
    messages.append(ChatMessage::user(QStringLiteral("Say 'ok' and nothing else.")));
    const HttpResult result = co_await send(endpoint, std::move(messages), kTestTokens);
    if (result.isTransportError())
        co_return AIConnectionStatus::networkError(HttpClient::errorName(*result.error));
    switch (result.status) {
    case 200:
        co_return AIConnectionStatus{AIConnectionStatus::Kind::connected, {}};
    case 401:
        // The proxy refuses a caller without a session the same way as a bad key; without a
        // session nothing can be said about the key.
        if (!endpoint.userToken)
            co_return AIConnectionStatus{AIConnectionStatus::Kind::notConfigured, {}};
        co_return AIConnectionStatus{AIConnectionStatus::Kind::invalidKey, {}};
    case 429:
        co_return AIConnectionStatus{AIConnectionStatus::Kind::rateLimited, {}};
    default:
        co_return AIConnectionStatus::networkError(errorMessage(result));
    }
}

} // namespace ovra
