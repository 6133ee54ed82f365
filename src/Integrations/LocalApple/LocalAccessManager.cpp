#include "LocalAccessManager.h"

#include "Clock.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QPointer>
#include <utility>

namespace ovra {

LocalAccessManager::LocalAccessManager(Kind kind, EventStore& store, UserDefaults& defaults,
                                       const Clock& clock, NotificationCenter& center,
                                       QObject* parent)
    : QObject(parent), m_kind(std::move(kind)), m_store(store), m_defaults(defaults),
      m_clock(clock), m_center(center)
{
    checkAuthorizationStatus();
}

void LocalAccessManager::checkAuthorizationStatus()
{
    const auto status = m_store.authorizationStatus(m_kind.entity);
    if (status != m_status) {
        m_status = status;
        Q_EMIT authorizationStatusChanged();
    }
    setConnected(status == EventStore::AuthorizationStatus::FullAccess &&
                 !m_defaults.boolean(m_kind.disconnectedKey).value_or(false));
    log::info(m_kind.component,
              QStringLiteral("Authorization status: %1, isConnected: %2")
                  .arg(static_cast<int>(status))
                  .arg(m_isConnected ? QStringLiteral("true") : QStringLiteral("false")));
}

// A disconnect (the session's wipe, say) overtakes a connect still waiting, for the user's consent
// or for the first fetch: that connect lands nowhere and announces nothing.
QCoro::Task<bool> LocalAccessManager::requestAccess()
{
    using Status = EventStore::AuthorizationStatus;
    QPointer<LocalAccessManager> self(this);
    const quint64 disconnects = m_disconnects;
    const auto overtaken = [&] { return !self || m_disconnects != disconnects; };
    m_defaults.remove(m_kind.disconnectedKey);
    checkAuthorizationStatus();
    switch (m_status) {
    case Status::NotDetermined: {
        const bool granted = co_await requestFullAccess();
        if (overtaken() || !granted)
            co_return false;
        break;
    }
    case Status::FullAccess:
        break;
    case Status::Restricted:
    case Status::Denied:
    case Status::WriteOnly:
        setError(m_kind.deniedText);
        co_return false;
    default:
        co_return false;
    }
    setConnected(true);
    co_await fetchAfterConnect();
    if (overtaken() || !m_isConnected)
        co_return false;
    m_center.post(m_kind.didConnect);
    co_return true;
}

QCoro::Task<bool> LocalAccessManager::requestAccessAgain()
{
    // Ovra asked and was refused, so Ovra may ask again when the user connects.
    if (m_store.authorizationStatus(m_kind.entity) == EventStore::AuthorizationStatus::Denied)
        m_store.setAuthorizationStatus(m_kind.entity,
                                       EventStore::AuthorizationStatus::NotDetermined);
    co_return co_await requestAccess();
}

QCoro::Task<bool> LocalAccessManager::requestFullAccess()
{
    QPointer<LocalAccessManager> self(this);
    const auto answer = co_await m_store.requestFullAccess(m_kind.entity);
    if (!self)
        co_return false;
    if (answer.error) {
        setError(*answer.error);
        log::info(m_kind.component, QStringLiteral("Error requesting access: ") + *answer.error);
        co_return false;
    }
    checkAuthorizationStatus();
    if (answer.granted) {
        log::info(m_kind.component, QStringLiteral("Access granted"));
    } else {
        log::info(m_kind.component, QStringLiteral("Access denied"));
        setError(m_kind.deniedText);
    }
    co_return answer.granted;
}

void LocalAccessManager::disconnect()
{
    ++m_disconnects;
    m_defaults.setBool(m_kind.disconnectedKey, true);
    setConnected(false);
    clearFetched();
    if (m_lastSyncDate.isValid()) {
        m_lastSyncDate = QDateTime();
        Q_EMIT lastSyncDateChanged();
    }
    m_center.post(m_kind.didDisconnect);
    log::info(m_kind.component, QStringLiteral("Disconnected"));
}

void LocalAccessManager::markSynced()
{
    m_lastSyncDate = m_clock.now();
    Q_EMIT lastSyncDateChanged();
    setError(QString());
}

void LocalAccessManager::setConnected(bool connected)
{
    if (connected == m_isConnected)
        return;
    m_isConnected = connected;
    Q_EMIT isConnectedChanged();
}

void LocalAccessManager::setError(const QString& error)
{
    if (error == m_error && error.isNull() == m_error.isNull())
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace ovra
