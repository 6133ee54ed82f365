#include "ChatClient.h"

#include "Config.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovra {

ChatClient::ChatClient(HttpClient& http) : m_http(http) {}

QUrl ChatClient::providerChatUrl()
{
    const QString root = Config::value(QStringLiteral("OPENAI_API_URL"))
                             .value_or(QStringLiteral("https://api.openai.com"));
    return QUrl(root + QStringLiteral("/v1/chat/completions"));
}

// Loopback stays allowed for local fakes and proxies.
bool ChatClient::carriesKeySafely(const QUrl& url)
{
    if (url.scheme() == QStringLiteral("https"))
        return true;
    if (url.scheme() != QStringLiteral("http"))
        return false;
    // "localhost" comes from the hosts file. Names under it would be asked of DNS, which may
    // answer with any address; any other name could resolve elsewhere between check and request.
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host == QStringLiteral("localhost"))
        return true;
    return QHostAddress(host).isLoopback();
}

QCoro::Task<HttpResult> ChatClient::send(ChatRequest request) const
{
    QJsonArray messages;
    for (const ChatMessage& m : request.messages)
        messages.append(m.toJson());
    QJsonObject body{{QStringLiteral("model"), request.model},
                     {QStringLiteral("messages"), messages},
                     {QStringLiteral("max_tokens"), request.maxTokens},
                     {QStringLiteral("temperature"), request.temperature}};
    if (request.jsonObject)
        body.insert(QStringLiteral("response_format"),
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}});
    if (request.stream)
        body.insert(QStringLiteral("stream"), *request.stream);

    HttpRequest http;
    http.method = "POST";
    http.url = std::move(request.url);
    http.timeout = request.timeout;
    http.headers = {{"Content-Type", "application/json"}};
    http.headers.append(request.headers);
    http.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await m_http.send(std::move(http));
}

std::optional<QString> ChatClient::content(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonArray choices = doc.object().value(QStringLiteral("choices")).toArray();
    const QJsonValue content =
        choices.isEmpty() ? QJsonValue()
                          : choices.first()[QStringLiteral("message")][QStringLiteral("content")];
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

QString ChatClient::stripCodeFences(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QStringLiteral("```json")))
        text.remove(0, 7);
    if (text.startsWith(QStringLiteral("```")))
        text.remove(0, 3);
    if (text.endsWith(QStringLiteral("```")))
        text.chop(3);
    return text.trimmed();
}

} // namespace ovra
