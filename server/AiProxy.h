#pragma once

#include "ApiResponse.h"
#include "ServerOptions.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace ovra {
class Clock;
class SqliteDatabase;
} // namespace ovra

namespace ovra::server {

/// The "ai-proxy/chat" function: relays the fields of a chat-completions request that the app
/// sends to the configured endpoint with the server's own key, on the configured model with
/// capped answers, and a daily number of requests per user; relays the answer.
class AiProxy
{
public:
    AiProxy(QNetworkAccessManager& network, SqliteDatabase& db, Clock& clock,
            const ServerOptions& options);

    static void createTables(SqliteDatabase& db);
    bool isConfigured() const
    {
        return m_options.aiEndpoint.isValid() && !m_options.aiKey.isEmpty();
    }
    QCoro::Task<ApiResponse> forward(QByteArray body, QString userId);

private:
    /// Counts one request of today; false when the user already reached the limit.
    bool takeDailyRequest(const QString& userId);

    QNetworkAccessManager& m_network;
    SqliteDatabase& m_db;
    Clock& m_clock;
    const ServerOptions& m_options;
};

} // namespace ovra::server
