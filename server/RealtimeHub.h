#pragma once

#include "Caller.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <chrono>
#include <memory>

class QTimer;
class QWebSocket;

namespace ovra::server {

class AuthService;

/// Row changes over WebSocket in the Phoenix channel protocol, with messages as JSON objects
/// (vsn 1.0.0) or as arrays [join_ref, ref, topic, event, payload] (vsn 2.0.0): phx_join with
/// postgres_changes bindings, heartbeat, access_token, phx_leave, and postgres_changes pushes.
/// A subscriber only ever sees rows it owns. A socket that falls silent, or joins no channel
/// in time, is closed; a refused join counts as a message, as a heartbeat does.
class RealtimeHub : public QObject
{
    Q_OBJECT

public:
    struct Deadlines
    {
        /// Since the socket's last message (a heartbeat counts).
        std::chrono::milliseconds silence;
        /// From the upgrade to the first channel joined.
        std::chrono::milliseconds join;
    };

    /// Channels one socket may join; the app joins one. A join past them is refused.
    static constexpr int kMaxChannelsPerSocket = 16;

    RealtimeHub(AuthService& auth, Deadlines deadlines, QObject* parent = nullptr);
    ~RealtimeHub() override;

    /// True for the protocol versions spoken: "1.0.0" (the default) and "2.0.0".
    static bool speaks(const QString& vsn);
    /// Takes over an accepted connection whose path, key and version were checked.
    void accept(std::unique_ptr<QWebSocket> socket, const QString& vsn);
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
    struct Connection
    {
        /// Messages travel as arrays (vsn 2.0.0) rather than objects.
        bool arrays = false;
        Channels channels;
        /// Owned by the socket.
        QTimer* silence = nullptr;
        QTimer* joinDeadline = nullptr;
    };

    /// A single-shot timer of `socket` that closes it with `reason`, started.
    QTimer* closeAfter(QWebSocket* socket, std::chrono::milliseconds wait, const QString& reason);
    void receive(QWebSocket* socket, const QString& text);
    void send(QWebSocket* socket, const QJsonObject& message);
    void join(QWebSocket* socket, Connection& connection, const QJsonObject& message);
    void reply(QWebSocket* socket, const QJsonObject& message, const QString& status,
               const QJsonObject& response);
    void push(QWebSocket* socket, const QString& topic, const QString& event,
              const QJsonObject& payload, const QJsonValue& joinRef = {});
    bool matches(const Binding& binding, const Caller& caller, const QString& table,
                 const QString& type, const QJsonObject& row) const;

    AuthService& m_auth;
    Deadlines m_deadlines;
    QHash<QWebSocket*, Connection> m_connections;
    qint64 m_nextBindingId = 1;
};

} // namespace ovra::server
