#include "RealtimeClient.h"

#include "Async.h"
#include "Log.h"
#include "RealtimeChannel.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroWebSocket>
#include <QJsonDocument>
#include <QUrlQuery>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("Realtime");

// `token` may help a channel whose join was refused for a token of this same session only:
// one refused for anything else would be refused again, and one of a session that has ended
// is the previous user's.
bool renewsRefusedJoin(const RealtimeChannel& channel, const QString& token,
                       const SupabaseAuth& auth)
{
    const QString refused = channel.refusedToken();
    return channel.state() == RealtimeChannel::State::Errored && !refused.isEmpty() &&
           refused != token && auth.holdsAccessToken(refused);
}

} // namespace

RealtimeClient::RealtimeClient(SupabaseClient& client, QObject* parent)
    : QObject(parent), m_client(client)
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    connect(&m_socket, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this,
            [this] { async::spawn(this, reconnect(), QStringLiteral("Realtime reconnect")); });
}

RealtimeClient::~RealtimeClient()
{
    m_socket.disconnect(this);
    m_socket.abort();
}

RealtimeChannel* RealtimeClient::channel(const QString& name)
{
    const QString topic = QStringLiteral("realtime:") + name;
    auto& slot = m_channels[topic];
    if (!slot)
        slot = new RealtimeChannel(*this, name, this);
    return slot;
}

bool RealtimeClient::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void RealtimeClient::dropConnection()
{
    m_socket.abort();
    onDisconnected();
}

QCoro::Task<QString> RealtimeClient::joinToken()
{
    try {
        const SupabaseSession session = co_await m_client.auth().session();
        co_return session.accessToken;
    } catch (const std::exception&) {
        co_return m_client.anonKey();
    }
}

QCoro::Task<std::optional<QString>> RealtimeClient::renewRefusedToken(QString token)
{
    if (token == m_client.anonKey())
        co_return std::nullopt;
    co_return co_await m_client.auth().renewRefusedToken(token);
}

QCoro::Task<bool> RealtimeClient::ensureConnected()
{
    if (isConnected())
        co_return true;
    QPointer self(this);
    if (m_opening) {
        co_await qCoro(this, &RealtimeClient::connected, m_timing.replyTimeout);
        co_return self&& isConnected();
    }
    m_opening = true;
    const bool opened = co_await qCoro(&m_socket).open(socketUrl(), m_timing.replyTimeout);
    if (!self)
        co_return false;
    m_opening = false;
    if (!opened || !isConnected()) {
        m_socket.abort();
        log::warning(kComponent,
                     QStringLiteral("Connection failed: %1").arg(m_socket.errorString()));
        co_return false;
    }
    m_pendingHeartbeat.clear();
    m_nextReconnect = std::chrono::milliseconds{0};
    m_heartbeat.start(m_timing.heartbeatInterval);
    Q_EMIT connected();
    co_return true;
}

QString RealtimeClient::nextRef()
{
    return QString::number(++m_ref);
}

QString RealtimeClient::push(const QString& topic, const QString& event, const QJsonObject& payload,
                             const QString& joinRef)
{
    const QString ref = nextRef();
    send(topic, event, payload, ref, joinRef);
    return ref;
}

void RealtimeClient::send(const QString& topic, const QString& event, const QJsonObject& payload,
                          const QString& ref, const QString& joinRef)
{
    QJsonObject message{{QStringLiteral("topic"), topic},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("payload"), payload},
                        {QStringLiteral("ref"), ref}};
    if (!joinRef.isEmpty())
        message.insert(QStringLiteral("join_ref"), joinRef);
    m_socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::removeChannel(RealtimeChannel* channel)
{
    m_channels.erase(channel->topic());
    channel->deleteLater();
    if (m_channels.empty()) {
        m_heartbeat.stop();
        m_reconnectTimer.stop();
        m_socket.close();
    }
}

void RealtimeClient::setAccessToken(const QString& token)
{
    if (!isConnected())
        return;
    const QString effective = token.isEmpty() ? m_client.anonKey() : token;
    for (const auto& [topic, channel] : m_channels) {
        if (!channel)
            continue;
        if (channel->state() == RealtimeChannel::State::Joined)
            channel->sendAccessToken(effective);
        // A join refused while the token could not be renewed (refreshes backing off) gets
        // the new one.
        else if (!token.isEmpty() && renewsRefusedJoin(*channel, token, m_client.auth()))
            async::spawn(channel, channel->rejoin(), QStringLiteral("Realtime rejoin"));
    }
}

QUrl RealtimeClient::socketUrl() const
{
    QUrl url = m_client.baseUrl();
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                         : QStringLiteral("ws"));
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_client.anonKey())));
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);
    return url;
}

void RealtimeClient::onTextMessage(const QString& message)
{
    const QJsonObject o = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString topic = o.value(QStringLiteral("topic")).toString();
    const QString event = o.value(QStringLiteral("event")).toString();
    const QString ref = o.value(QStringLiteral("ref")).toString();
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    const auto it = m_channels.find(topic);
    if (it != m_channels.end() && it->second)
        it->second->handleMessage(event, o.value(QStringLiteral("payload")).toObject(), ref);
}

void RealtimeClient::onDisconnected()
{
    const bool wasUp = m_heartbeat.isActive();
    m_heartbeat.stop();
    m_pendingHeartbeat.clear();
    bool wanted = false;
    for (const auto& [topic, channel] : m_channels) {
        if (channel && channel->wantsJoin()) {
            channel->connectionLost();
            wanted = true;
        }
    }
    if (wasUp)
        Q_EMIT disconnected();
    if (!wanted || m_reconnectTimer.isActive())
        return;
    m_nextReconnect = m_nextReconnect.count() == 0
                          ? m_timing.reconnectDelay
                          : std::min(m_nextReconnect * 2, m_timing.maxReconnectDelay);
    log::info(
        kComponent,
        QStringLiteral("Connection lost, reconnecting in %1 ms").arg(m_nextReconnect.count()));
    m_reconnectTimer.start(m_nextReconnect);
}

void RealtimeClient::sendHeartbeat()
{
    // No reply to the last heartbeat within a whole interval: the connection is dead.
    if (!m_pendingHeartbeat.isEmpty()) {
        log::warning(kComponent, QStringLiteral("Heartbeat not answered"));
        dropConnection();
        return;
    }
    m_pendingHeartbeat = push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
}

QCoro::Task<> RealtimeClient::reconnect()
{
    QPointer self(this);
    const bool opened = co_await ensureConnected();
    if (!self)
        co_return;
    if (!opened) {
        onDisconnected();
        co_return;
    }
    for (const auto& [topic, channel] : m_channels) {
        if (channel && channel->wantsJoin())
            async::spawn(channel, channel->rejoin(), QStringLiteral("Realtime rejoin"));
    }
}

} // namespace ovra
