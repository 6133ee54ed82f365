#include "ConnectionManager.h"

#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "SupabaseManager.h"

#include <QPointer>
#include <utility>

namespace ovra {

ConnectionManager::ConnectionManager(ConnectionProvider provider, SupabaseManager& supabase,
                                     HttpClient& http, UserDefaults& defaults,
                                     NotificationCenter& center, const Clock& clock,
                                     OpenBrowser openBrowser, QObject* parent)
    : QObject(parent), m_provider(std::move(provider)), m_supabase(supabase), m_center(center),
      m_rows(m_provider, supabase, clock),
      m_flow(m_provider, supabase, http, std::move(openBrowser)),
      m_refused(defaults, m_provider.table)
{
    QObject::connect(&m_rows, &ConnectionRows::rowsChanged, this, &ConnectionManager::rowsChanged);
    QObject::connect(&m_supabase, &SupabaseManager::isAuthenticatedChanged, this,
                     &ConnectionManager::onSignedInChanged);
    if (isSignedIn())
        async::spawn(this, loadFirstRows(m_firstLoad),
                     m_provider.component + QStringLiteral(" first load"));
    else
        m_firstLoad.fulfill(true);
}

ConnectionManager::~ConnectionManager()
{
    m_lifetime.cancel();
}

bool ConnectionManager::isSignedIn() const
{
    return m_supabase.isAuthenticated() && m_supabase.currentUser().has_value();
}

SessionScope ConnectionManager::session() const
{
    return m_supabase.session().current();
}

void ConnectionManager::setState(const ConnectionState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    ++m_stateVersion;
    Q_EMIT stateChanged();
}

void ConnectionManager::onSignedInChanged()
{
    if (m_supabase.isAuthenticated()) {
        m_firstLoad = {};
        async::spawn(this, loadFirstRows(m_firstLoad),
                     m_provider.component + QStringLiteral(" load after sign-in"));
        return;
    }
    // What this machine kept of the user's connections goes with the session. A connect
    // still running ended with the session's scope.
    forgetAll();
    clearLocalCache();
    m_flow.abandonWait(OAuthError::make(OAuthError::Case::notAuthenticated));
}

QCoro::Task<> ConnectionManager::loadFirstRows(async::OneShot<bool> done)
{
    co_await loadRows();
    done.fulfill(true);
}

QCoro::Task<> ConnectionManager::firstLoad()
{
    // A copy: a sign-in meanwhile replaces the member, not what this call waits for.
    const async::OneShot<bool> load = m_firstLoad;
    co_await load.wait(kRequestTimeout, m_lifetime);
}

QCoro::Task<> ConnectionManager::loadRows()
{
    if (!isSignedIn()) {
        setState(ConnectionState::disconnected());
        m_rows.clear();
        co_return;
    }
    const QString component = m_provider.component;
    const QString listNoun = m_provider.listNoun;
    const quint64 stateVersion = m_stateVersion;
    if (!co_await m_rows.load())
        co_return;
    const qsizetype count = rows().size();
    // A connect that began or failed while the list was on its way owns the state now.
    if (m_stateVersion == stateVersion)
        setState(count > 0 ? ConnectionState::connected(count) : ConnectionState::disconnected());
    log::info(component, QStringLiteral("Loaded %1 %2").arg(count).arg(listNoun));
}

QCoro::Task<bool> ConnectionManager::connect(QList<QPair<QString, QString>> query)
{
    QPointer<ConnectionManager> self(this);
    const QString component = m_provider.component;
    // The connect belongs to the session it began in: once that ended it stores nothing.
    const QString function = m_provider.function;
    const SessionScope scope = session();
    m_lastFailure.reset();
    QString failure;
    std::optional<ConnectFailure> why;
    try {
        co_return co_await runConnect(std::move(query), scope);
    } catch (const OAuthError& e) {
        failure = e.errorDescription();
        why = ConnectFailure::of(e, function);
        if (self)
            log::error(component, QStringLiteral("OAuth error: ") + failure);
        // Ended by a later connect, which now owns the state.
        if (self && e.errorCase() == OAuthError::Case::userCancelled && m_flow.isWaiting())
            co_return false;
    } catch (const std::exception& e) {
        failure = loggableError(e);
        why = ConnectFailure::of(e, function);
        if (self)
            log::error(component, QStringLiteral("Error: ") + failure);
    }
    // A connect that outlived its session leaves the next one's state alone.
    if (self && (scope.userId().isEmpty() || scope.isActive())) {
        setState(ConnectionState::error(failure));
        m_lastFailure = why;
    }
    co_return false;
}

QCoro::Task<bool> ConnectionManager::runConnect(QList<QPair<QString, QString>> query,
                                                SessionScope scope)
{
    log::info(m_provider.component,
              query.isEmpty() ? QStringLiteral("Starting OAuth connection flow...")
                              : QStringLiteral("Starting OAuth connection flow for service: %1...")
                                    .arg(query.first().second));
    setState(ConnectionState::connecting());
    QPointer<ConnectionManager> self(this);
    const ConnectionCallbackResult result = co_await m_flow.run(std::move(query), scope);
    if (!self)
        co_return false;
    if (!scope.isActive())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    co_await loadRows();
    if (!self)
        co_return false;
    if (!scope.isActive())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    // The connection exists even when the list could not be read: the flow is over.
    if (m_state == ConnectionState::connecting())
        setState(rows().isEmpty() ? ConnectionState::disconnected()
                                  : ConnectionState::connected(rows().size()));
    m_center.post(m_provider.connectNotification, result.id ? QVariant(*result.id) : QVariant());
    co_return true;
}

QCoro::Task<> ConnectionManager::disconnect(QUuid id)
{
    if (!isSignedIn())
        co_return;
    const SessionScope scope = m_supabase.session().current();
    const QString idText = json::uuidString(id);
    // After a sign-out on the way the session's marks and rows are gone already.
    if (!co_await m_rows.remove(QStringLiteral("id"), idText,
                                QStringLiteral("Failed to disconnect: ")) ||
        !scope.isActive())
        co_return;
    QPointer<ConnectionManager> self(this);
    log::info(m_provider.component,
              QStringLiteral("Disconnected %1: %2").arg(m_provider.rowNoun, idText));
    forgetRow(id);
    co_await loadRows();
    if (!self)
        co_return;
    m_center.post(m_provider.disconnectNotification, QVariant::fromValue(id));
}

QCoro::Task<> ConnectionManager::disconnectAll()
{
    if (!isSignedIn())
        co_return;
    const SessionScope scope = m_supabase.session().current();
    if (!co_await m_rows.remove(QStringLiteral("user_id"), m_supabase.currentUserId(),
                                QStringLiteral("Failed to disconnect all: ")) ||
        !scope.isActive())
        co_return;
    log::info(m_provider.component, QStringLiteral("Disconnected all ") + m_provider.listNoun);
    forgetAll();
    m_rows.clear();
    setState(ConnectionState::disconnected());
    m_center.post(m_provider.disconnectNotification);
}

void ConnectionManager::clearLocalCache()
{
    m_rows.reset();
    setState(ConnectionState::disconnected());
    log::info(m_provider.component, QStringLiteral("Local cache cleared"));
}

QCoro::Task<QJsonObject> ConnectionManager::readRow(QUuid id, QString columns)
{
    if (!isSignedIn())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    const SessionScope scope = session();
    QJsonObject row = co_await m_rows.readRow(id, std::move(columns));
    // The tokens of a session that ended meanwhile are nobody's to use.
    if (!scope.isActive())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    co_return row;
}

QCoro::Task<HttpResult> ConnectionManager::callFunction(QByteArray method, QString route,
                                                        QList<QPair<QString, QString>> query,
                                                        CancelToken cancel)
{
    const SessionScope scope = session();
    HttpResult reply = co_await m_flow.callFunction(std::move(method), std::move(route),
                                                    std::move(query), std::move(cancel));
    if (!scope.isActive())
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    co_return reply;
}

void ConnectionManager::forgetRow(const QUuid& id)
{
    m_refused.forget(id);
    if (const auto gone = m_rows.row(id); gone && m_provider.forgetRow)
        m_provider.forgetRow(*gone);
}

void ConnectionManager::forgetAll()
{
    m_refused.forgetAll();
    if (m_provider.forgetAll)
        m_provider.forgetAll();
}

} // namespace ovra
