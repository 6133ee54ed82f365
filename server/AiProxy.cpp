#include "AiProxy.h"

#include "Clock.h"
#include "Log.h"
#include "Sqlite.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace ovra::server {

namespace {
constexpr int kUpstreamTimeoutMs = 60000;

// The request as relayed: the fields the app sends, on the server's model, with answers no
// longer than its cap. Anything else (several completions, tools, audio, a faster tier) would
// multiply what one request of the daily limit costs.
QByteArray pinned(const QJsonObject& asked, const ServerOptions& options)
{
    QJsonObject request{{"model", options.aiModel}};
    for (const char* key : {"messages", "temperature", "response_format", "stream"}) {
        if (asked.contains(key))
            request.insert(key, asked.value(key));
    }
    const QJsonValue tokens = asked.value("max_tokens");
    const bool within =
        tokens.isDouble() && tokens.toDouble() >= 1 && tokens.toDouble() <= options.aiMaxTokens;
    request.insert("max_tokens", within ? tokens : QJsonValue(options.aiMaxTokens));
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}
} // namespace

AiProxy::AiProxy(QNetworkAccessManager& network, SqliteDatabase& db, Clock& clock,
                 const ServerOptions& options)
    : m_network(network), m_db(db), m_clock(clock), m_options(options)
{}

void AiProxy::createTables(SqliteDatabase& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS ai_usage (user_id TEXT NOT NULL, day TEXT NOT NULL, "
            "requests INTEGER NOT NULL, PRIMARY KEY (user_id, day))");
}

bool AiProxy::takeDailyRequest(const QString& userId)
{
    const QString day = m_clock.now().toUTC().date().toString(Qt::ISODate);
    SqliteStatement count =
        m_db.prepare("SELECT requests FROM ai_usage WHERE user_id = ? AND day = ?");
    count.bind(1, userId).bind(2, day);
    if (count.step() && count.integer(0) >= m_options.aiDailyLimit)
        return false;
    SqliteStatement add =
        m_db.prepare("INSERT INTO ai_usage (user_id, day, requests) VALUES (?, ?, 1) "
                     "ON CONFLICT (user_id, day) DO UPDATE SET requests = requests + 1");
    add.bind(1, userId).bind(2, day);
    add.run();
    // Older days are of no further use.
    SqliteStatement prune = m_db.prepare("DELETE FROM ai_usage WHERE day < ?");
    prune.bind(1, day);
    prune.run();
    return true;
}

QCoro::Task<ApiResponse> AiProxy::forward(QByteArray body, QString userId)
{
    if (!isConfigured())
        co_return ApiResponse::functionError(
            503, "The AI proxy is not configured on this server (no AI endpoint and key).");
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        co_return ApiResponse::functionError(400, "The request body must be a JSON object.");
    if (!takeDailyRequest(userId)) {
        ApiResponse limited =
            ApiResponse::functionError(429, "Daily AI request limit reached. Try again tomorrow.");
        const QDateTime now = m_clock.now().toUTC();
        const QDateTime midnight(now.date().addDays(1), QTime(0, 0), Qt::UTC);
        limited.headers.append({"Retry-After", QByteArray::number(now.secsTo(midnight) + 1)});
        co_return limited;
    }

    QNetworkRequest request(m_options.aiEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + m_options.aiKey.toUtf8());
    request.setTransferTimeout(kUpstreamTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network.post(request, pinned(doc.object(), m_options)),
        [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return ApiResponse::functionError(502, "The AI service could not be reached.");
    if (status.toInt() == 401 || status.toInt() == 403) {
        // The service refused this server's key: to the caller that is the service failing, never
        // a refusal of their own token. Its text may quote part of the key, so it stays here.
        log::warning("Server", QStringLiteral("ai-proxy: the AI service refused the server's key "
                                              "(%1); check OVRA_SERVER_AI_KEY")
                                   .arg(status.toInt()));
        co_return ApiResponse::functionError(502, "The AI service is unavailable.",
                                             "ai_provider_refused");
    }
    ApiResponse out;
    out.status = status.toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (out.contentType.isEmpty())
        out.contentType = "application/json";
    if (reply->hasRawHeader("Retry-After"))
        out.headers.append({"Retry-After", reply->rawHeader("Retry-After")});
    co_return out;
}

} // namespace ovra::server
