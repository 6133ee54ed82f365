#include "RealtimeChannel.h"

#include "Async.h"
#include "Log.h"
#include "RealtimeClient.h"
#include "SessionRefusal.h"
#include "SupabaseError.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("Realtime");

} // namespace

RealtimeChannel::RealtimeChannel(RealtimeClient& client, QString name, QObject* parent)
    : QObject(parent), m_client(client), m_name(std::move(name))
{}

RealtimeChannel::~RealtimeChannel()
{
    for (auto& binding : m_bindings)
        binding.changes->close();
}

QString RealtimeChannel::topic() const
{
    return QStringLiteral("realtime:") + m_name;
}

std::shared_ptr<AsyncQueue<RealtimeChange>>
RealtimeChannel::onPostgresChanges(const QString& event, const QString& schema,
                                   const QString& table, const QString& filter)
{
    Binding binding{event,  schema,       table,
                    filter, std::nullopt, std::make_shared<AsyncQueue<RealtimeChange>>()};
    m_bindings.push_back(binding);
    return binding.changes;
}

QCoro::Task<> RealtimeChannel::subscribe()
{
    if (m_state == State::Joined || m_state == State::Joining)
        co_return;
    co_await join();
}

QCoro::Task<> RealtimeChannel::join()
{
    setState(State::Joining);
    QPointer self(this);
    const bool connected = co_await m_client.ensureConnected();
    if (!self)
        co_return;
    if (!connected) {
        setState(State::Errored);
        throw SupabaseError::network(QStringLiteral("realtime socket unavailable"));
    }
    const QString token = co_await m_client.joinToken();
    if (!self || m_state != State::Joining)
        co_return;
    QString sent = token;
    QString ref = sendJoin(sent);
    auto reply = co_await awaitReply(ref);
    if (!self || m_joinRef != ref)
        co_return;
    if (refusesToken(reply)) {
        // As for a refused table call: one renewal of the token, and the auth service's
        // refusal of that renewal ends the session.
        const std::optional<QString> renewed = co_await m_client.renewRefusedToken(token);
        if (!self || m_joinRef != ref || m_state != State::Joining)
            co_return;
        if (renewed) {
            sent = *renewed;
            ref = sendJoin(sent);
            reply = co_await awaitReply(ref);
            if (!self || m_joinRef != ref)
                co_return;
        }
    }
    m_refusedToken = refusesToken(reply) ? sent : QString();
    settleJoin(reply);
}

QString RealtimeChannel::sendJoin(const QString& token)
{
    m_joinRef = m_client.nextRef();
    m_client.send(topic(), QStringLiteral("phx_join"), joinPayload(token), m_joinRef, m_joinRef);
    return m_joinRef;
}

std::optional<SupabaseError> RealtimeChannel::refusalOf(const std::optional<QJsonObject>& reply)
{
    if (!reply || reply->value(QStringLiteral("status")).toString() == QLatin1String("ok"))
        return std::nullopt;
    return SupabaseError(SupabaseError::Kind::Api, 0, SupabaseError::kJoinRefused,
                         (*reply)[QStringLiteral("response")][QStringLiteral("reason")].toString(
                             QStringLiteral("Realtime join refused")));
}

bool RealtimeChannel::refusesToken(const std::optional<QJsonObject>& reply)
{
    const std::optional<SupabaseError> refusal = refusalOf(reply);
    return refusal && refusesAccessToken(*refusal);
}

void RealtimeChannel::settleJoin(const std::optional<QJsonObject>& reply)
{
    if (!reply) {
        setState(State::Errored);
        throw SupabaseError::network(QStringLiteral("realtime join timed out"));
    }
    if (const std::optional<SupabaseError> refusal = refusalOf(reply)) {
        setState(State::Errored);
        throw *refusal;
    }
    applyJoinReply(reply->value(QStringLiteral("response")).toObject());
    setState(State::Joined);
}

QCoro::Task<> RealtimeChannel::unsubscribe()
{
    QPointer self(this);
    if (m_state == State::Joined && m_client.isConnected()) {
        setState(State::Leaving);
        const QString ref = m_client.push(topic(), QStringLiteral("phx_leave"), {}, m_joinRef);
        co_await awaitReply(ref);
        if (!self)
            co_return;
    }
    setState(State::Closed);
    for (auto& binding : m_bindings)
        binding.changes->close();
    m_client.removeChannel(this);
}

bool RealtimeChannel::wantsJoin() const
{
    return m_state == State::Joining || m_state == State::Joined || m_state == State::Errored;
}

void RealtimeChannel::handleMessage(const QString& event, const QJsonObject& payload,
                                    const QString& ref)
{
    if (event == QLatin1String("phx_reply")) {
        Q_EMIT replyReceived(ref, payload);
    } else if (event == QLatin1String("postgres_changes")) {
        deliver(payload);
    } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
        if (m_state != State::Joined)
            return;
        // The server dropped the channel, not the socket: join again after a pause.
        log::warning(kComponent, QStringLiteral("Channel %1 closed by the server").arg(m_name));
        setState(State::Errored);
        QTimer::singleShot(m_client.timing().reconnectDelay, this, [this] {
            if (m_state == State::Errored && m_client.isConnected())
                async::spawn(this, rejoin(), QStringLiteral("Realtime rejoin"));
        });
    } else if (event == QLatin1String("system") &&
               payload.value(QStringLiteral("status")).toString() == QLatin1String("error")) {
        log::warning(kComponent,
                     QStringLiteral("Channel %1: %2")
                         .arg(m_name, payload.value(QStringLiteral("message")).toString()));
    }
}

void RealtimeChannel::connectionLost()
{
    if (wantsJoin())
        setState(State::Errored);
}

QCoro::Task<> RealtimeChannel::rejoin()
{
    try {
        co_await join();
    } catch (const SupabaseError& e) {
        log::warning(kComponent,
                     QStringLiteral("Rejoin of %1 failed: %2").arg(m_name, e.loggable()));
    }
}

void RealtimeChannel::sendAccessToken(const QString& token)
{
    m_client.push(topic(), QStringLiteral("access_token"),
                  {{QStringLiteral("access_token"), token}}, m_joinRef);
}

QCoro::Task<std::optional<QJsonObject>> RealtimeChannel::awaitReply(QString ref)
{
    QPointer self(this);
    const QDeadlineTimer deadline(m_client.timing().replyTimeout);
    while (self && !deadline.hasExpired()) {
        const auto reply = co_await qCoro(this, &RealtimeChannel::replyReceived,
                                          std::chrono::milliseconds(deadline.remainingTime()));
        if (!reply)
            break;
        if (std::get<0>(*reply) == ref)
            co_return std::get<1>(*reply);
    }
    co_return std::nullopt;
}

QJsonObject RealtimeChannel::joinPayload(const QString& token) const
{
    QJsonArray changes;
    for (const Binding& b : m_bindings) {
        QJsonObject entry{{QStringLiteral("event"), b.event},
                          {QStringLiteral("schema"), b.schema},
                          {QStringLiteral("table"), b.table}};
        if (!b.filter.isEmpty())
            entry.insert(QStringLiteral("filter"), b.filter);
        changes.append(entry);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), changes},
    };
    return {{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token}};
}

void RealtimeChannel::applyJoinReply(const QJsonObject& response)
{
    // The server answers with one id per registration, in the order they were sent.
    const QJsonArray ids = response.value(QStringLiteral("postgres_changes")).toArray();
    for (qsizetype i = 0; i < qsizetype(m_bindings.size()); ++i) {
        const QJsonValue id =
            i < ids.size() ? ids[i].toObject().value(QStringLiteral("id")) : QJsonValue();
        m_bindings[size_t(i)].serverId =
            id.isDouble() ? std::optional<qint64>(id.toInteger()) : std::nullopt;
    }
}

void RealtimeChannel::deliver(const QJsonObject& payload)
{
    const auto change = RealtimeChange::fromJson(payload.value(QStringLiteral("data")).toObject());
    if (!change)
        return;
    const QJsonArray ids = payload.value(QStringLiteral("ids")).toArray();
    const QString type = RealtimeChange::typeName(change->type);
    for (auto& b : m_bindings) {
        const bool matches =
            b.serverId && !ids.isEmpty()
                ? std::any_of(ids.begin(), ids.end(),
                              [&](const QJsonValue& id) { return id.toInteger() == *b.serverId; })
                : b.table == change->table && (b.event == QLatin1String("*") || b.event == type);
        if (matches)
            b.changes->push(*change);
    }
}

void RealtimeChannel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace ovra
