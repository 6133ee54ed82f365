#include "RealtimeHub.h"

#include "AuthService.h"
#include "Caller.h"
#include "ConnectionGuard.h"
#include "Log.h"
#include "PausableSocket.h"
#include "RestError.h"
#include "RowCodec.h"
#include "WriteBacklog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>
#include <utility>

namespace ovra::server {

namespace {
const QStringList kEvents{"*", "INSERT", "UPDATE", "DELETE"};
/// A frame's head: two bytes, a length of up to eight, a mask of four.
constexpr qint64 kMaxFrameHeadBytes = 14;
const QStringList kEchoedFields{"topic", "ref", "join_ref"};

/// Whether a reply may echo `v` back: a number or short text, not what the client made large.
bool echoable(const QJsonValue& v)
{
    return v.isString() ? v.toString().size() <= RealtimeHub::kMaxEchoedCharacters
                        : !v.isObject() && !v.isArray();
}

QString refText(const QJsonValue& v)
{
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

/// What a channel joined with `specs` keeps of the client's text.
qsizetype keptCharacters(const QString& topic, const QString& joinRef, const QJsonArray& specs)
{
    qsizetype kept = topic.size() + joinRef.size();
    for (const QJsonValue& spec : specs)
        kept += spec.toObject().value("filter").toString().size();
    return kept;
}

QJsonArray columnsOf(const TableDef& table)
{
    QJsonArray out;
    for (const Column& c : table.columns)
        out.append(QJsonObject{{"name", c.name}, {"type", TableSchema::typeName(c.type)}});
    return out;
}
} // namespace

RealtimeHub::RealtimeHub(AuthService& auth, const Clock& clock, Deadlines deadlines,
                         const BacklogLimits& backlog, qint64 maxMessageBytes,
                         MessageRate::Limits rate, QObject* parent)
    : QObject(parent), m_auth(auth), m_tokens(auth), m_deadlines(deadlines), m_backlog(backlog),
      m_maxMessageBytes(maxMessageBytes), m_rates(clock, rate)
{}

RealtimeHub::~RealtimeHub()
{
    for (QWebSocket* socket : m_connections.keys())
        socket->disconnect(this);
}

bool RealtimeHub::speaks(const QString& vsn)
{
    return vsn.isEmpty() || vsn == "1.0.0" || vsn == "2.0.0";
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> owned, const QString& vsn,
                         PausableSocket* beneath, const QString& client)
{
    QWebSocket* socket = owned.release();
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(m_maxMessageBytes);
    // Refused at its head: a frame is held whole before the message bound is checked.
    socket->setMaxAllowedIncomingFrameSize(m_maxMessageBytes);
    // The WebSocket layer handles every message in the read buffer at once, and waits for a
    // frame whole there: the buffer holds one frame at most.
    beneath->setReadBound(m_maxMessageBytes + kMaxFrameHeadBytes);
    // The connection guard stops watching at the upgrade, so the hub bounds a socket's life.
    const auto connection = m_connections.insert(
        socket, Connection{vsn == "2.0.0",
                           {},
                           closeAfter(socket, m_deadlines.silence, "Heartbeat timeout"),
                           closeAfter(socket, m_deadlines.join, "No channel joined"),
                           WriteBacklog::watch(socket, beneath, m_backlog),
                           beneath,
                           client});
    // What waits for the socket counts against its client address with all else sent there.
    if (const ConnectionGuard* guard = ConnectionGuard::of(beneath))
        connection->backlog->chargeTo(guard->addressBacklog());
    connect(connection->backlog, &WriteBacklog::pressed, beneath, &PausableSocket::pause);
    connect(connection->backlog, &WriteBacklog::drained, beneath, &PausableSocket::resume);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        try {
            receive(socket, text);
        } catch (const std::exception&) {
            // The store failed under the message (a token's session looked up, say): this socket
            // ends as an internal error, and nothing escapes into the server's event loop.
            log::error("Server", QStringLiteral("unexpected error on a realtime message"));
            socket->close(QWebSocketProtocol::CloseCodeBadOperation,
                          QStringLiteral("Internal error"));
        }
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        m_connections.remove(socket);
        socket->deleteLater();
    });
    // Qt's WebSocket layer reads every frame in the read buffer at once and tells nobody of
    // pings, pongs, binary frames or the fragments of a message: each frame is counted at its
    // head, before the layer reads any of it.
    beneath->judgeFrames(
        [this, socket](const FrameScanner::Head& head) { return letThrough(socket, head); });
}

bool RealtimeHub::takeUpgrade(const QString& client)
{
    return m_rates.take(client);
}

bool RealtimeHub::letThrough(QWebSocket* socket, const FrameScanner::Head& head)
{
    const auto connection = m_connections.find(socket);
    if (connection == m_connections.end())
        return false;
    // The app sends text alone.
    if (head.opcode == FrameScanner::kBinary) {
        closeSoon(socket, QWebSocketProtocol::CloseCodeDatatypeNotSupported,
                  QStringLiteral("Binary messages are not taken"));
        return false;
    }
    const bool endsText = head.final && (head.opcode == FrameScanner::kText ||
                                         head.opcode == FrameScanner::kContinuation);
    if (m_rates.take(connection->client)) {
        connection->overRate = false;
        connection->messagesLetThrough += endsText;
        return true;
    }
    // One message past the rate may be a client's slip, answered so it can slow down. Any other
    // frame past it, or two in a row, is a flood, whose frames would keep every other client
    // waiting: nothing more of it is read.
    if (head.final && head.opcode == FrameScanner::kText &&
        !std::exchange(connection->overRate, true)) {
        connection->pastRate.push_back(++connection->messagesLetThrough);
        return true;
    }
    closeSoon(socket, QWebSocketProtocol::CloseCodePolicyViolated,
              QStringLiteral("Too many messages"));
    return false;
}

void RealtimeHub::closeSoon(QWebSocket* socket, QWebSocketProtocol::CloseCode code,
                            const QString& reason)
{
    // A frame is judged while the WebSocket layer reads; closing the socket under it would end
    // that read midway.
    QMetaObject::invokeMethod(
        socket, [socket, code, reason] { socket->close(code, reason); }, Qt::QueuedConnection);
}

QTimer* RealtimeHub::closeAfter(QWebSocket* socket, std::chrono::milliseconds wait,
                                const QString& reason)
{
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket, reason] {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    });
    timer->start(wait);
    return timer;
}

void RealtimeHub::reply(QWebSocket* socket, const QJsonObject& message, const QString& status,
                        const QJsonObject& response)
{
    QJsonObject out{{"event", "phx_reply"},
                    {"payload", QJsonObject{{"status", status}, {"response", response}}}};
    // A field the message lacks stays out of the reply.
    for (const QString& field : kEchoedFields) {
        const QJsonValue value = message.value(field);
        out.insert(field, echoable(value) ? value : QJsonValue(QJsonValue::Null));
    }
    send(socket, out);
}

void RealtimeHub::push(QWebSocket* socket, const QString& topic, const QString& event,
                       const QJsonObject& payload, const QJsonValue& joinRef)
{
    QJsonObject out{
        {"topic", topic}, {"event", event}, {"payload", payload}, {"ref", QJsonValue::Null}};
    if (!joinRef.isUndefined())
        out.insert("join_ref", joinRef);
    send(socket, out);
}

void RealtimeHub::send(QWebSocket* socket, const QJsonObject& message)
{
    const auto connection = m_connections.find(socket);
    if (connection == m_connections.end() || connection->backlog->dropped())
        return;
    const QJsonDocument doc =
        connection->arrays
            ? QJsonDocument(QJsonArray{message.value("join_ref").isUndefined()
                                           ? QJsonValue(QJsonValue::Null)
                                           : message.value("join_ref"),
                                       message.value("ref"), message.value("topic"),
                                       message.value("event"), message.value("payload")})
            : QJsonDocument(message);
    socket->sendTextMessage(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
    // Past the bound, or its address past its budget, nothing more of the peer is read, so its
    // messages make no more replies until it takes what waits: it holds the server to the
    // bound and one message past it.
    connection->backlog->wrote();
}

QJsonObject RealtimeHub::messageOf(const QString& text, bool arrays)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!arrays)
        return doc.object();
    const QJsonArray parts = doc.array();
    QJsonObject message{{"join_ref", parts.at(0)},
                        {"ref", parts.at(1)},
                        {"topic", parts.at(2)},
                        {"event", parts.at(3)},
                        {"payload", parts.at(4)}};
    if (parts.at(0).isNull() || parts.at(0).isUndefined())
        message.remove("join_ref");
    return message;
}

void RealtimeHub::receive(QWebSocket* socket, const QString& text)
{
    const auto connection = m_connections.find(socket);
    if (connection == m_connections.end())
        return;
    const qint64 received = ++connection->messagesReceived;
    std::deque<qint64>& pastRate = connection->pastRate;
    const bool overRate = !pastRate.empty() && pastRate.front() == received;
    if (overRate)
        pastRate.pop_front();
    // Qt hands on every message already come in, the socket closed under them or not.
    if (connection->backlog->dropped() || socket->state() != QAbstractSocket::ConnectedState)
        return;
    connection->silence->start();
    if (overRate)
        return refuseOverRate(socket, *connection, text);
    const QJsonObject message = messageOf(text, connection->arrays);
    for (const QString& field : kEchoedFields)
        if (!echoable(message.value(field)))
            return reply(
                socket, message, "error",
                {{"reason", QStringLiteral("The topic, ref and join_ref are text of at most "
                                           "%1 characters, or numbers")
                                .arg(kMaxEchoedCharacters)}});
    const QString topic = message.value("topic").toString();
    const QString event = message.value("event").toString();
    Channels& channels = connection->channels;
    if (topic == "phoenix" && event == "heartbeat")
        return reply(socket, message, "ok", {});
    if (event == "phx_join")
        return join(socket, *connection, message);
    if (!channels.contains(topic))
        return reply(socket, message, "error", {{"reason", "unmatched topic"}});
    if (event == "access_token")
        return renewToken(channels[topic],
                          message.value("payload").toObject().value("access_token").toString());
    if (event == "phx_leave") {
        const QString joinRef = channels.value(topic).joinRef;
        channels.remove(topic);
        reply(socket, message, "ok", {});
        return push(socket, topic, "phx_close", {}, joinRef);
    }
    reply(socket, message, "ok", {});
}

void RealtimeHub::refuseOverRate(QWebSocket* socket, const Connection& connection,
                                 const QString& text)
{
    reply(socket, messageOf(text, connection.arrays), "error",
          {{"reason", QStringLiteral("Too many messages: at most %1 at once, then %2 a second")
                          .arg(m_rates.limits().burst)
                          .arg(m_rates.limits().perSecond)}});
}

void RealtimeHub::renewToken(Channel& channel, const QString& token)
{
    const auto caller = m_tokens.callerOf(token);
    // A channel of the anon key may pass to a user with room for it; a user's stays theirs.
    if (!caller || (channel.userId.isEmpty() ? channelsOf(caller->userId) >= kMaxChannelsPerUser
                                             : caller->userId != channel.userId))
        return;
    channel.accessToken = token;
    channel.userId = caller->userId;
}

qsizetype RealtimeHub::channelsOf(const QString& userId, const Channel* except) const
{
    qsizetype held = 0;
    for (const Connection& connection : m_connections)
        for (const Channel& channel : connection.channels)
            held += &channel != except && channel.userId == userId;
    return held;
}

QString RealtimeHub::joinRefusal(const Connection& connection, const QString& topic,
                                 qsizetype bindings)
{
    // Each change is matched against what every socket holds: one socket may not hold much.
    if (!connection.channels.contains(topic) && connection.channels.size() >= kMaxChannelsPerSocket)
        return QStringLiteral("Too many channels on this socket (at most %1)")
            .arg(kMaxChannelsPerSocket);
    if (bindings > kMaxBindingsPerJoin)
        return QStringLiteral("Too many postgres_changes bindings in one join (at most %1)")
            .arg(kMaxBindingsPerJoin);
    // A channel joined again gives back what it held.
    qsizetype held = bindings;
    for (auto it = connection.channels.begin(); it != connection.channels.end(); ++it)
        if (it.key() != topic)
            held += it->bindings.size();
    if (held > kMaxBindingsPerSocket)
        return QStringLiteral("Too many postgres_changes bindings on this socket (at most %1)")
            .arg(kMaxBindingsPerSocket);
    return {};
}

std::optional<RealtimeHub::Binding> RealtimeHub::bindingOf(const QJsonObject& spec)
{
    const TableDef* table = TableSchema::find(spec.value("table").toString());
    const QString event = spec.value("event").toString();
    const QString filter = spec.value("filter").toString();
    const qsizetype eq = filter.indexOf("=eq.");
    const QString filterColumn = filter.left(eq);
    const bool filterOk = filter.isEmpty() || (eq > 0 && table && table->column(filterColumn));
    if (!table || !table->realtime || spec.value("schema").toString() != "public" ||
        !kEvents.contains(event) || !filterOk)
        return std::nullopt;
    return Binding{0, event, table->name, filterColumn,
                   filter.isEmpty() ? QString() : filter.mid(eq + 4)};
}

std::optional<QList<RealtimeHub::Binding>> RealtimeHub::bindingsOf(const QJsonArray& specs)
{
    QList<Binding> bindings;
    for (const QJsonValue& spec : specs) {
        const auto binding = bindingOf(spec.toObject());
        if (!binding)
            return std::nullopt;
        bindings.append(*binding);
    }
    return bindings;
}

void RealtimeHub::join(QWebSocket* socket, Connection& connection, const QJsonObject& message)
{
    const QString topic = message.value("topic").toString();
    const QJsonObject payload = message.value("payload").toObject();
    const QJsonArray specs = payload.value("config").toObject().value("postgres_changes").toArray();
    const QString joinRef = refText(
        message.value("join_ref").isUndefined() ? message.value("ref") : message.value("join_ref"));
    const auto refuse = [&](const QString& reason) {
        reply(socket, message, "error", {{"reason", reason}});
    };
    // Held over every channel of every socket: a long text is refused, not kept.
    if (keptCharacters(topic, joinRef, specs) > kMaxKeptCharacters)
        return refuse(QStringLiteral("Topic, join reference and filters too long (at most %1 "
                                     "characters in all)")
                          .arg(kMaxKeptCharacters));
    // What can be refused without the token is, so such a join never reads the store.
    if (const QString refusal = joinRefusal(connection, topic, specs.size()); !refusal.isEmpty())
        return refuse(refusal);
    std::optional<QList<Binding>> bindings = bindingsOf(specs);
    if (!bindings)
        return refuse(QStringLiteral("Unable to subscribe to changes with given parameters"));
    const QString token = payload.value("access_token").toString();
    std::optional<Caller> caller;
    if (!token.isEmpty() && token != m_auth.anonKey() && !(caller = m_tokens.callerOf(token)))
        return refuse(QStringLiteral("Invalid token"));
    // Each of a user's channels, on whatever socket, gets its own copy of their changes.
    const auto rejoined = connection.channels.constFind(topic);
    if (caller && channelsOf(caller->userId, rejoined != connection.channels.cend()
                                                 ? &rejoined.value()
                                                 : nullptr) >= kMaxChannelsPerUser)
        return refuse(QStringLiteral("Too many channels for this user (at most %1)")
                          .arg(kMaxChannelsPerUser));

    QJsonArray accepted;
    for (qsizetype i = 0; i < bindings->size(); ++i) {
        Binding& binding = (*bindings)[i];
        binding.id = m_nextBindingId++;
        // What the binding was taken as, not whatever else the client put beside it.
        const QJsonObject spec = specs.at(i).toObject();
        QJsonObject echo{{"id", binding.id},
                         {"event", binding.event},
                         {"schema", "public"},
                         {"table", binding.table}};
        if (spec.contains("filter"))
            echo.insert("filter", spec.value("filter").toString());
        accepted.append(echo);
    }
    connection.channels.insert(
        topic, Channel{joinRef, token, caller ? caller->userId : QString(), *bindings});
    connection.joinDeadline->stop();
    reply(socket, message, "ok", {{"postgres_changes", accepted}});
    push(socket, topic, "system",
         {{"status", "ok"},
          {"message", "Subscribed to PostgreSQL"},
          {"extension", "postgres_changes"},
          {"channel", topic.section(':', 1)}});
}

bool RealtimeHub::matches(const Binding& binding, const QString& table, const QString& type,
                          const QJsonObject& row)
{
    if (binding.table != table || (binding.event != "*" && binding.event != type))
        return false;
    if (binding.filterColumn.isEmpty())
        return true;
    const TableDef& def = *TableSchema::find(table);
    const Column& column = *def.column(binding.filterColumn);
    try {
        return RowCodec::toSql(def, column, row.value(column.name)) ==
               RowCodec::filterToSql(column, binding.filterValue);
    } catch (const RestError&) {
        return false;
    }
}

void RealtimeHub::publish(const QString& table, const QString& type, const QJsonObject& record,
                          const QJsonObject& oldRecord)
{
    const TableDef* def = TableSchema::find(table);
    if (!def || !def->realtime)
        return;
    const QJsonObject& row = type == "DELETE" ? oldRecord : record;
    QJsonObject data{
        {"schema", "public"},
        {"table", table},
        {"commit_timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"type", type},
        {"record", record},
        {"columns", columnsOf(*def)},
        {"errors", QJsonValue::Null}};
    if (type != "INSERT")
        data.insert("old_record", oldRecord);
    // Checking a token may read the database. The change is committed whatever the check
    // meets: a store failing under it ends that channel, as an expired token does, and the
    // others are still told; each token is checked once however many channels carry it.
    QHash<QString, std::optional<Caller>> callers;
    const auto callerOf = [&](const QString& token) {
        auto known = callers.constFind(token);
        if (known == callers.cend()) {
            std::optional<Caller> caller;
            try {
                caller = m_tokens.callerOf(token);
            } catch (const std::exception&) {
                log::error("Server", QStringLiteral("a subscriber's token could not be checked"));
            }
            known = callers.insert(token, caller);
        }
        return *known;
    };
    // A subscriber only ever sees rows it owns, so another user's channels cost a write
    // neither a token check nor a match, whatever they hold.
    const QString owner = row.value(def->ownerColumn).toString();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        Channels& channels = it.value().channels;
        for (auto ch = channels.begin(); ch != channels.end();) {
            if (ch->userId.isEmpty() || ch->userId != owner) {
                ++ch;
                continue;
            }
            if (!callerOf(ch->accessToken)) {
                // An expired token ends the subscription, as the hosted service does.
                push(it.key(), ch.key(), "system",
                     {{"status", "error"},
                      {"message", "Token has expired"},
                      {"extension", "system"}});
                push(it.key(), ch.key(), "phx_close", {}, ch->joinRef);
                ch = channels.erase(ch);
                continue;
            }
            QJsonArray ids;
            m_matchedBindings += ch->bindings.size();
            for (const Binding& b : ch->bindings)
                if (matches(b, table, type, row))
                    ids.append(b.id);
            if (!ids.isEmpty())
                push(it.key(), ch.key(), "postgres_changes", {{"ids", ids}, {"data", data}});
            ++ch;
        }
    }
}

} // namespace ovra::server
