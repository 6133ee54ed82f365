#pragma once

#include "Async.h"
#include "CancelToken.h"
#include "ConnectFailure.h"
#include "ConnectFlow.h"
#include "ConnectionProvider.h"
#include "ConnectionRows.h"
#include "ConnectionState.h"
#include "HttpClient.h"
#include "RefusedTokens.h"
#include "SessionScope.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <optional>

namespace ovra {

class Clock;
class NotificationCenter;
class SupabaseManager;
class UserDefaults;

/// The signed-in user's connections of one provider whose OAuth runs in a back-end function.
/// Puts together the rows of its table (ConnectionRows), the connect flow (ConnectFlow) and the
/// marks of refused credentials (RefusedTokens), keeps the state the screens show, announces
/// connects and removals, and follows sign-in and sign-out of `supabase`. GUI thread only.
class ConnectionManager : public QObject
{
    Q_OBJECT
public:
    /// Opens the authorisation URL in the user's browser.
    using OpenBrowser = ConnectFlow::OpenBrowser;

    static constexpr std::chrono::milliseconds kCallbackTimeout = ConnectFlow::kCallbackTimeout;
    static constexpr std::chrono::milliseconds kRequestTimeout = ConnectFlow::kRequestTimeout;

    ConnectionManager(ConnectionProvider provider, SupabaseManager& supabase, HttpClient& http,
                      UserDefaults& defaults, NotificationCenter& center, const Clock& clock,
                      OpenBrowser openBrowser, QObject* parent = nullptr);
    ~ConnectionManager() override;

    const ConnectionProvider& provider() const { return m_provider; }
    ConnectionState state() const { return m_state; }
    /// The rows of the last successful load, in the back end's order.
    const QList<QJsonObject>& rows() const { return m_rows.rows(); }
    std::optional<QJsonObject> row(const QUuid& id) const { return m_rows.row(id); }
    /// The rows as the provider's records; the load checked every row with the same decoder.
    template <typename T> QList<T> records(T (*fromJson)(const QJsonObject&)) const
    {
        QList<T> out;
        for (const QJsonObject& candidate : rows()) {
            try {
                out.append(fromJson(candidate));
            } catch (const std::exception&) {
                // Checked at the load; nothing to show for a row that no longer decodes.
            }
        }
        return out;
    }
    bool isSignedIn() const;
    /// The signed-in user's session scope: work that spans awaits takes it first and writes
    /// nothing once it ended.
    SessionScope session() const;

    /// How long a connect waits for its callback (tests shorten it).
    void setCallbackTimeout(std::chrono::milliseconds timeout)
    {
        m_flow.setCallbackTimeout(timeout);
    }

    /// Replaces the rows with the signed-in user's; signed out, empties them. The state follows
    /// the list unless something newer (a connect) set it while the list was on its way. Never
    /// throws.
    QCoro::Task<> loadRows();
    /// Returns once the list of this session was loaded (or failed to load), so a sync right
    /// after start or sign-in sees the rows instead of an empty list; at most a request time-out.
    QCoro::Task<> firstLoad();
    /// The whole connect flow, `query` added to the start-url request. True when the callback
    /// reported success; a failure ends in the error state. Never throws.
    QCoro::Task<bool> connect(QList<QPair<QString, QString>> query = {});
    /// Why the last connect ended without connecting; none after a success or a connect
    /// called off.
    const std::optional<ConnectFailure>& lastFailure() const { return m_lastFailure; }
    /// The "ovra://<host>" callback: resumes the waiting connect, if any.
    void handleCallback(const QUrl& url) { m_flow.handleCallback(url); }
    /// Deletes one row (its tokens go with it), reloads and announces it. Never throws.
    QCoro::Task<> disconnect(QUuid id);
    /// Deletes all the user's rows. Never throws.
    QCoro::Task<> disconnectAll();
    /// Empties the list without touching the back end; loads still in flight are dropped.
    void clearLocalCache();
    /// Stamps last_sync_at of the row with now. Never throws.
    QCoro::Task<> updateLastSync(QUuid id) { return m_rows.updateLastSync(id); }

    /// `columns` of one row of the user. Throws OAuthError (notAuthenticated, also when the
    /// session ended on the way; invalidResponse when there is no such row) or the back end's
    /// error.
    QCoro::Task<QJsonObject> readRow(QUuid id, QString columns);
    /// Writes `values` into the row. Throws the back end's error.
    QCoro::Task<> updateRow(QUuid id, QJsonObject values)
    {
        return m_rows.updateRow(id, std::move(values));
    }
    /// See ConnectFlow::callFunction; throws OAuthError notAuthenticated when the session
    /// ended on the way.
    QCoro::Task<HttpResult> callFunction(QByteArray method, QString route,
                                         QList<QPair<QString, QString>> query,
                                         CancelToken cancel = {});

    /// The provider refused `accessToken` of the row: it is not to be sent again.
    void markRefused(const QUuid& id, const QString& accessToken)
    {
        m_refused.mark(id, accessToken);
        Q_EMIT refusalsChanged();
    }
    /// True when `accessToken` is the one refused for the row.
    bool isRefused(const QUuid& id, const QString& accessToken) const
    {
        return m_refused.isRefused(id, accessToken);
    }
    /// True while the row has a refused token marked: the user has to reconnect.
    bool hasRefusal(const QUuid& id) const { return m_refused.hasMark(id); }
    /// Drops the row's mark: it holds another token now.
    void clearRefusal(const QUuid& id)
    {
        if (m_refused.hasMark(id)) {
            m_refused.forget(id);
            Q_EMIT refusalsChanged();
        }
    }

Q_SIGNALS:
    void stateChanged();
    void rowsChanged();
    /// A row's refusal mark was set or dropped.
    void refusalsChanged();

private:
    /// Loads the rows of a new session and marks its first load done.
    QCoro::Task<> loadFirstRows(async::OneShot<bool> done);
    QCoro::Task<bool> runConnect(QList<QPair<QString, QString>> query, SessionScope scope);
    void setState(const ConnectionState& state);
    void forgetRow(const QUuid& id);
    void forgetAll();
    void onSignedInChanged();

    ConnectionProvider m_provider;
    SupabaseManager& m_supabase;
    NotificationCenter& m_center;
    ConnectionRows m_rows;
    ConnectFlow m_flow;
    RefusedTokens m_refused;
    ConnectionState m_state;
    std::optional<ConnectFailure> m_lastFailure;
    /// Moved on by every change of the state: a load that saw it move keeps its hands off.
    quint64 m_stateVersion = 0;
    /// Fulfilled when the first load of the session has ended.
    async::OneShot<bool> m_firstLoad;
    CancelToken m_lifetime;
};

} // namespace ovra
