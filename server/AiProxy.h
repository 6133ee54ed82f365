#pragma once

#include "ApiResponse.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace ovra::server {

/// The "ai-proxy/chat" function: relays a chat-completions request to the configured endpoint
/// with the server's own key, and relays the answer.
class AiProxy
{
public:
    AiProxy(QNetworkAccessManager& network, QUrl endpoint, QString key);

    bool isConfigured() const { return m_endpoint.isValid() && !m_key.isEmpty(); }
    QCoro::Task<ApiResponse> forward(QByteArray body);

private:
    QNetworkAccessManager& m_network;
    QUrl m_endpoint;
    QString m_key;
};

} // namespace ovra::server
