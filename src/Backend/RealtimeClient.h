#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <chrono>
#include <map>
#include <optional>

namespace ovra {

class RealtimeChannel;
class SupabaseClient;

/// The realtime socket: one WebSocket speaking the Phoenix channel protocol (vsn 1.0.0) for
/// every channel, with a heartbeat, the access token kept current on joined channels, and a
/// reconnect that rejoins them after the connection drops.
class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        std::chrono::milliseconds heartbeatInterval{25000};
        /// Waits before reconnecting: the first after a drop, doubling up to the maximum.
        std::chrono::milliseconds reconnectDelay{1000};
        std::chrono::milliseconds maxReconnectDelay{10000};
        /// How long a join or leave waits for the server's reply.
        std::chrono::milliseconds replyTimeout{10000};
    };

    explicit RealtimeClient(SupabaseClient& client, QObject* parent = nullptr);
    ~RealtimeClient() override;

    void setTiming(const Timing& timing) { m_timing = timing; }
    const Timing& timing() const { return m_timing; }

    /// The channel `name`, created on first use.
    RealtimeChannel* channel(const QString& name);
    bool isConnected() const;
    /// Drops the connection as if the network failed (the reconnect follows).
    void dropConnection();

    /// The token channels join with: the user's access token, or the anon key.
    QCoro::Task<QString> joinToken();
    /// A join was refused with `token`: the token to join with once more, renewed by the auth
    /// client under the rule for refused calls (SupabaseAuth::renewRefusedToken); none for the
    /// anon key. Never throws.
    QCoro::Task<std::optional<QString>> renewRefusedToken(QString token);
    /// Opens the socket if needed; false when it cannot be opened.
    QCoro::Task<bool> ensureConnected();
    /// A fresh message ref.
    QString nextRef();
    /// Sends one message with `ref` (and `joinRef`, the ref of the channel's join, if any).
    void send(const QString& topic, const QString& event, const QJsonObject& payload,
              const QString& ref, const QString& joinRef = {});
    /// Sends one message with a fresh ref and returns that ref.
    QString push(const QString& topic, const QString& event, const QJsonObject& payload,
                 const QString& joinRef = {});
    /// Forgets a channel after it left; closes the socket when none is left.
    void removeChannel(RealtimeChannel* channel);

public Q_SLOTS:
    /// Passes a new access token to every joined channel (empty: signed out, use the anon key),
    /// and joins again with it a channel whose join was refused.
    void setAccessToken(const QString& token);

Q_SIGNALS:
    void connected();
    void disconnected();

private:
    QUrl socketUrl() const;
    void onTextMessage(const QString& message);
    void onDisconnected();
    void sendHeartbeat();
    QCoro::Task<> reconnect();

    SupabaseClient& m_client;
    Timing m_timing;
    QWebSocket m_socket;
    QTimer m_heartbeat;
    QTimer m_reconnectTimer;
    std::chrono::milliseconds m_nextReconnect{0};
    bool m_opening = false;
    quint64 m_ref = 0;
    QString m_pendingHeartbeat;
    std::map<QString, QPointer<RealtimeChannel>> m_channels;
};

} // namespace ovra
