#pragma once

#include "Async.h"
#include "CancelToken.h"
#include "ConnectionCallbackResult.h"
#include "ConnectionProvider.h"
#include "ConnectionState.h"
#include "HttpClient.h"
#include "OAuthError.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>

namespace ovra {

class Clock;
class NotificationCenter;
class SupabaseManager;
class UserDefaults;

/// The signed-in user's connections of one provider whose OAuth runs in a back-end function:
/// the rows of its table (without tokens), the connect flow (start URL, browser, callback wait),
/// removal, last-sync stamps, token-row reads and the marks of refused credentials, kept on this
/// machine until the row holds another token (a reconnect). Follows sign-in and sign-out of
/// `supabase` itself. GUI thread only.
class ConnectionManager : public QObject
{
    Q_OBJECT
public:
    /// Opens the authorisation URL in the user's browser.
    using OpenBrowser = std::function<void(const QUrl& url)>;

    static constexpr std::chrono::milliseconds kCallbackTimeout{300000};
    static constexpr std::chrono::milliseconds kRequestTimeout{30000};

    ConnectionManager(ConnectionProvider provider, SupabaseManager& supabase, HttpClient& http,
                      UserDefaults& defaults, NotificationCenter& center, const Clock& clock,
                      OpenBrowser openBrowser, QObject* parent = nullptr);
    ~ConnectionManager() override;

    const ConnectionProvider& provider() const { return m_provider; }
    ConnectionState state() const { return m_state; }
    /// The rows of the last successful load, in the back end's order.
    const QList<QJsonObject>& rows() const { return m_rows; }
    std::optional<QJsonObject> row(const QUuid& id) const;
    /// The rows as the provider's records; the load checked every row with the same decoder.
    template <typename T> QList<T> records(T (*fromJson)(const QJsonObject&)) const
    {
        QList<T> out;
        for (const QJsonObject& candidate : m_rows) {
            try {
                out.append(fromJson(candidate));
            } catch (const std::exception&) {
                // Checked at the load; nothing to show for a row that no longer decodes.
            }
        }
        return out;
    }
    bool isSignedIn() const;

    /// How long a connect waits for its callback (tests shorten it).
    void setCallbackTimeout(std::chrono::milliseconds timeout) { m_callbackTimeout = timeout; }

    /// Replaces the rows with the signed-in user's; signed out, empties them. Never throws.
    QCoro::Task<> loadRows();
    /// Returns once the list of this session was loaded (or failed to load), so a sync right
    /// after start or sign-in sees the rows instead of an empty list; at most a request time-out.
    QCoro::Task<> firstLoad();
    /// The whole connect flow, `query` added to the start-url request. True when the callback
    /// reported success; a failure ends in the error state. Never throws.
    QCoro::Task<bool> connect(QList<QPair<QString, QString>> query = {});
    /// The "ovra://<host>" callback: resumes the waiting connect, if any.
    void handleCallback(const QUrl& url);
    /// Deletes one row (its tokens go with it), reloads and announces it. Never throws.
    QCoro::Task<> disconnect(QUuid id);
    /// Deletes all the user's rows. Never throws.
    QCoro::Task<> disconnectAll();
    /// Empties the list without touching the back end; loads still in flight are dropped.
    void clearLocalCache();
    /// Stamps last_sync_at of the row with now. Never throws.
    QCoro::Task<> updateLastSync(QUuid id);

    /// `columns` of one row of the user. Throws OAuthError (notAuthenticated; invalidResponse
    /// when there is no such row) or the back end's error.
    QCoro::Task<QJsonObject> readRow(QUuid id, QString columns);
    /// Writes `values` into the row. Throws the back end's error.
    QCoro::Task<> updateRow(QUuid id, QJsonObject values);
    /// `method` of the provider's back-end function at "<function>/<route>" as the signed-in
    /// user, with `query`: the reply, whatever its status. Throws OAuthError::notAuthenticated
    /// when signed out.
    QCoro::Task<HttpResult> callFunction(QByteArray method, QString route,
                                         QList<QPair<QString, QString>> query,
                                         CancelToken cancel = {});

    /// The provider refused `accessToken` of the row: it is not to be sent again. Only a
    /// fingerprint of the token is kept.
    void markRefused(const QUuid& id, const QString& accessToken);
    /// True when `accessToken` is the one refused for the row.
    bool isRefused(const QUuid& id, const QString& accessToken) const;

Q_SIGNALS:
    void stateChanged();
    void rowsChanged();

private:
    struct CallbackOutcome
    {
        std::optional<ConnectionCallbackResult> result;
        std::optional<OAuthError> error;
    };
    struct PendingWait
    {
        quint64 id = 0;
        async::OneShot<CallbackOutcome> slot;
    };

    /// Loads the rows of a new session and marks its first load done.
    QCoro::Task<> loadFirstRows(async::OneShot<bool> done);
    QCoro::Task<bool> runConnect(QList<QPair<QString, QString>> query);
    QCoro::Task<QUrl> fetchAuthorizationUrl(QString userToken,
                                            QList<QPair<QString, QString>> query);
    QCoro::Task<ConnectionCallbackResult> waitForCallback();
    /// Deletes the rows whose `column` holds `value`; false when that failed (logged after
    /// `failure`) or this manager is gone by then.
    QCoro::Task<bool> removeRows(QString column, QString value, QString failure);
    void setState(const ConnectionState& state);
    void setRows(QList<QJsonObject> rows);
    void forgetRow(const QUuid& id);
    void forgetAll();
    void onSignedInChanged();
    QString refusedKey(const QUuid& id) const;

    ConnectionProvider m_provider;
    SupabaseManager& m_supabase;
    HttpClient& m_http;
    UserDefaults& m_defaults;
    NotificationCenter& m_center;
    const Clock& m_clock;
    OpenBrowser m_openBrowser;
    ConnectionState m_state;
    QList<QJsonObject> m_rows;
    /// Moved on at sign-out: a load that started before it is dropped.
    quint64 m_generation = 0;
    /// Fulfilled when the first load of the session has ended.
    async::OneShot<bool> m_firstLoad;
    std::optional<PendingWait> m_wait;
    quint64 m_nextWaitId = 0;
    std::chrono::milliseconds m_callbackTimeout = kCallbackTimeout;
    CancelToken m_lifetime;
};

} // namespace ovra
