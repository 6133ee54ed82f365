#pragma once

#include "AddressRates.h"
#include "FrameScanner.h"
#include "TokenChecks.h"
#include "WriteBacklog.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QWebSocketProtocol>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class QTimer;
class QWebSocket;

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

class AuthService;
class PausableSocket;

/// Row changes over WebSocket in the Phoenix channel protocol, with messages as JSON objects
/// (vsn 1.0.0) or as arrays [join_ref, ref, topic, event, payload] (vsn 2.0.0): phx_join with
/// postgres_changes bindings, heartbeat, access_token, phx_leave, and postgres_changes pushes.
/// A subscriber only ever sees rows it owns. A socket that falls silent, or joins no channel
/// in time, is closed; a refused join counts as a message, as a heartbeat does. So is one that
/// stops taking what it is sent (while it is behind, nothing more of it is read), one that sends
/// a binary frame, and one that goes on sending past its client address's message rate, which
/// all the address's sockets share and each one's handshake takes from too: every frame of any
/// kind counts, before the WebSocket layer reads it.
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
    /// Channels of one user over all sockets: each gets its own copy of every change of theirs.
    static constexpr int kMaxChannelsPerUser = 16;
    /// postgres_changes bindings one join may carry, and one socket hold over all its channels;
    /// the app's channel carries one. A join past either is refused.
    static constexpr int kMaxBindingsPerJoin = 8;
    static constexpr int kMaxBindingsPerSocket = 32;
    /// Characters a channel keeps of its join for as long as it lives: topic, join reference
    /// and filters together. A join past them is refused.
    static constexpr qsizetype kMaxKeptCharacters = 1024;
    /// Characters of a message's topic, ref or join_ref, which its reply echoes back; the app's
    /// refs are short numbers. A message with a longer one gets an error reply that leaves it out.
    static constexpr qsizetype kMaxEchoedCharacters = 256;

    RealtimeHub(AuthService& auth, const Clock& clock, Deadlines deadlines,
                const BacklogLimits& backlog, qint64 maxMessageBytes, MessageRate::Limits rate,
                QObject* parent = nullptr);
    ~RealtimeHub() override;

    /// True for the protocol versions spoken: "1.0.0" (the default) and "2.0.0".
    static bool speaks(const QString& vsn);
    /// Takes over an accepted connection whose path, key and version were checked, made over
    /// the connection `beneath` from the client address `client`.
    void accept(std::unique_ptr<QWebSocket> socket, const QString& vsn, PausableSocket* beneath,
                const QString& client);
    /// Counts the WebSocket upgrade of a socket of `client` as one of its messages: opening
    /// socket after socket is held to the rate too. False, and not counted, past the rate.
    bool takeUpgrade(const QString& client);
    /// Called after every committed change of a table.
    void publish(const QString& table, const QString& type, const QJsonObject& record,
                 const QJsonObject& oldRecord);
    /// Bindings the changes published so far were matched against, over every socket: the
    /// work a write pays for what subscribers hold.
    qint64 matchedBindings() const { return m_matchedBindings; }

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
        /// Whom the token names; empty for the anon key, whose channel receives nothing.
        QString userId;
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
        /// Owned by the socket; once it drops the peer, nothing more is sent or taken.
        WriteBacklog* backlog = nullptr;
        /// Read no more while the peer is behind on taking what it is sent.
        QPointer<PausableSocket> beneath;
        /// Whose rate its messages count against.
        QString client;
        /// The last frame was past the rate.
        bool overRate = false;
        /// Text messages let through, and handed on by the WebSocket layer, so far.
        qint64 messagesLetThrough = 0;
        qint64 messagesReceived = 0;
        /// Which of the messages let through were past the rate, oldest first, not handed on yet.
        std::deque<qint64> pastRate;
    };

    /// A single-shot timer of `socket` that closes it with `reason`, started.
    QTimer* closeAfter(QWebSocket* socket, std::chrono::milliseconds wait, const QString& reason);
    /// Whether the frame of `head` may be read: it takes from the rate, or is refused, and its
    /// socket closed.
    bool letThrough(QWebSocket* socket, const FrameScanner::Head& head);
    /// Closes `socket` once the WebSocket layer's read is over.
    static void closeSoon(QWebSocket* socket, QWebSocketProtocol::CloseCode code,
                          const QString& reason);
    void receive(QWebSocket* socket, const QString& text);
    /// The message `text` holds, as an object whichever form it came in.
    static QJsonObject messageOf(const QString& text, bool arrays);
    /// Answers a message past the rate.
    void refuseOverRate(QWebSocket* socket, const Connection& connection, const QString& text);
    void send(QWebSocket* socket, const QJsonObject& message);
    void join(QWebSocket* socket, Connection& connection, const QJsonObject& message);
    /// Why `connection` may not hold `bindings` more on `topic`; empty when it may.
    static QString joinRefusal(const Connection& connection, const QString& topic,
                               qsizetype bindings);
    /// The bindings `specs` ask for, ids not yet given; none when one is not offered.
    static std::optional<QList<Binding>> bindingsOf(const QJsonArray& specs);
    /// Channels `userId` holds over every socket, but for `except`.
    qsizetype channelsOf(const QString& userId, const Channel* except = nullptr) const;
    /// Renews the token of `channel`: only one naming its user, or one with room for it.
    void renewToken(Channel& channel, const QString& token);
    /// The binding `spec` asks for; none when the table or filter is not offered.
    static std::optional<Binding> bindingOf(const QJsonObject& spec);
    void reply(QWebSocket* socket, const QJsonObject& message, const QString& status,
               const QJsonObject& response);
    void push(QWebSocket* socket, const QString& topic, const QString& event,
              const QJsonObject& payload, const QJsonValue& joinRef = {});
    static bool matches(const Binding& binding, const QString& table, const QString& type,
                        const QJsonObject& row);

    AuthService& m_auth;
    TokenChecks m_tokens;
    Deadlines m_deadlines;
    BacklogLimits m_backlog;
    qint64 m_maxMessageBytes;
    AddressRates m_rates;
    QHash<QWebSocket*, Connection> m_connections;
    qint64 m_nextBindingId = 1;
    qint64 m_matchedBindings = 0;
};

} // namespace ovra::server
