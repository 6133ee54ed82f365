#pragma once

#include "AsyncQueue.h"
#include "RealtimeChange.h"
#include "SupabaseError.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace ovra {

class RealtimeClient;

/// One channel of the realtime socket. Register for row changes, then subscribe; each
/// registration yields a stream of changes that ends when the channel is unsubscribed.
class RealtimeChannel : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Closed,
        Joining,
        Joined,
        Errored,
        Leaving
    };
    Q_ENUM(State)

    RealtimeChannel(RealtimeClient& client, QString name, QObject* parent = nullptr);
    ~RealtimeChannel() override;

    QString name() const { return m_name; }
    /// "realtime:<name>".
    QString topic() const;
    State state() const { return m_state; }

    /// Row changes of `table` in `schema`; `event` is "*", "INSERT", "UPDATE" or "DELETE";
    /// `filter` like "user_id=eq.<id>" (empty for all rows). Register before subscribing.
    std::shared_ptr<AsyncQueue<RealtimeChange>> onPostgresChanges(const QString& event,
                                                                  const QString& schema,
                                                                  const QString& table,
                                                                  const QString& filter = {});

    /// Joins the channel. Throws SupabaseError when the socket cannot be opened, the server
    /// refuses the join or does not answer in time; the channel still rejoins after a reconnect.
    QCoro::Task<> subscribe();
    /// Leaves the channel, ends its change streams and releases it.
    QCoro::Task<> unsubscribe();

    // Used by RealtimeClient.
    bool wantsJoin() const;
    void handleMessage(const QString& event, const QJsonObject& payload, const QString& ref);
    void connectionLost();
    QCoro::Task<> rejoin();
    void sendAccessToken(const QString& token);
    /// The token of the last join when the server refused it for that token; empty otherwise.
    QString refusedToken() const { return m_refusedToken; }

Q_SIGNALS:
    void stateChanged(State state);
    /// A reply to the message with `ref`.
    void replyReceived(const QString& ref, const QJsonObject& payload);

private:
    struct Binding
    {
        QString event;
        QString schema;
        QString table;
        QString filter;
        std::optional<qint64> serverId;
        std::shared_ptr<AsyncQueue<RealtimeChange>> changes;
    };

    QCoro::Task<> join();
    /// Sends the join with `token` under a fresh ref, which becomes the join's ref.
    QString sendJoin(const QString& token);
    /// The server's refusal of the join that `reply` answers; none when it was accepted or
    /// there was no reply.
    static std::optional<SupabaseError> refusalOf(const std::optional<QJsonObject>& reply);
    /// The join was refused for its access token (expired, or its session ended).
    static bool refusesToken(const std::optional<QJsonObject>& reply);
    /// Joined on an "ok" reply; throws SupabaseError on a refusal or no reply in time.
    void settleJoin(const std::optional<QJsonObject>& reply);
    QCoro::Task<std::optional<QJsonObject>> awaitReply(QString ref);
    QJsonObject joinPayload(const QString& token) const;
    void applyJoinReply(const QJsonObject& response);
    void deliver(const QJsonObject& payload);
    void setState(State state);

    RealtimeClient& m_client;
    QString m_name;
    State m_state = State::Closed;
    QString m_joinRef;
    QString m_refusedToken;
    std::vector<Binding> m_bindings;
};

} // namespace ovra
