#pragma once

#include "Caller.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <memory>

class QWebSocket;

namespace ovra::server {

class AuthService;

/// Row changes over WebSocket in the Phoenix channel protocol (JSON messages, vsn 1.0.0):
/// phx_join with postgres_changes bindings, heartbeat, access_token, phx_leave, and
/// postgres_changes pushes. A subscriber only ever sees rows it owns.
class RealtimeHub : public QObject
{
    Q_OBJECT

public:
    RealtimeHub(AuthService& auth, QObject* parent = nullptr);
    ~RealtimeHub() override;

    /// Takes over an accepted connection whose path and key were checked.
    void accept(std::unique_ptr<QWebSocket> socket);
    /// Called after every committed change of a table.
    void publish(const QString& table, const QString& type, const QJsonObject& record,
                 const QJsonObject& oldRecord);

private:
    struct Binding
    {
        qint64 id = 0;
        QString event;
        QString table;
        QString filterColumn;
        QString filterValue;
    };
    struct Channel
    {
        QString joinRef;
        QString accessToken;
        QList<Binding> bindings;
    };
    using Channels = QHash<QString, Channel>;

    void receive(QWebSocket* socket, const QString& text);
    void join(QWebSocket* socket, const QJsonObject& message);
    void reply(QWebSocket* socket, const QJsonObject& message, const QString& status,
               const QJsonObject& response);
    void push(QWebSocket* socket, const QString& topic, const QString& event,
              const QJsonObject& payload, const QJsonValue& joinRef = {});
    bool matches(const Binding& binding, const Caller& caller, const QString& table,
                 const QString& type, const QJsonObject& row) const;

    AuthService& m_auth;
    QHash<QWebSocket*, Channels> m_connections;
    qint64 m_nextBindingId = 1;
};

} // namespace ovra::server
