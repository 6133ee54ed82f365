#include "AppleCalendarManager.h"

#include "Clock.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QPointer>
#include <utility>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleCalendarManager");
// Kept so that a disconnect survives a restart while consent stays granted.
const QString kDisconnectedKey = QStringLiteral("appleCalendarDisconnected");
constexpr int kWindowHours = 48;

} // namespace

const QString AppleCalendarManager::kDeniedText =
    QStringLiteral("Calendar access denied. Enable in Ovra Settings > Privacy > Calendars.");

AppleCalendarManager::AppleCalendarManager(EventStore& store, UserDefaults& defaults,
                                           const Clock& clock, NotificationCenter& center,
                                           QObject* parent)
    : QObject(parent), m_store(store), m_defaults(defaults), m_clock(clock), m_center(center)
{
    checkAuthorizationStatus();
}

AppleCalendarManager& AppleCalendarManager::shared()
{
    static AppleCalendarManager manager(EventStore::shared(), UserDefaults::standard(),
                                        Clock::system(), NotificationCenter::shared());
    return manager;
}

void AppleCalendarManager::checkAuthorizationStatus()
{
    const auto status = m_store.authorizationStatus(EventStore::EntityType::Event);
    if (status != m_status) {
        m_status = status;
        Q_EMIT authorizationStatusChanged();
    }
    setConnected(status == EventStore::AuthorizationStatus::FullAccess &&
                 !m_defaults.boolean(kDisconnectedKey).value_or(false));
    log::info(kComponent,
              QStringLiteral("Authorization status: %1, isConnected: %2")
                  .arg(static_cast<int>(status))
                  .arg(m_isConnected ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<bool> AppleCalendarManager::requestAccess()
{
    using Status = EventStore::AuthorizationStatus;
    m_defaults.remove(kDisconnectedKey);
    checkAuthorizationStatus();
    switch (m_status) {
    case Status::FullAccess:
        break;
    case Status::Restricted:
    case Status::Denied:
    case Status::WriteOnly:
        setError(kDeniedText);
        co_return false;
    case Status::NotDetermined: {
        QPointer<AppleCalendarManager> self(this);
        const auto answer = co_await m_store.requestFullAccess(EventStore::EntityType::Event);
        if (!self)
            co_return false;
        if (answer.error) {
            setError(*answer.error);
            log::info(kComponent, QStringLiteral("Error requesting access: ") + *answer.error);
            co_return false;
        }
        checkAuthorizationStatus();
        if (!answer.granted) {
            log::info(kComponent, QStringLiteral("Access denied"));
            setError(kDeniedText);
            co_return false;
        }
        log::info(kComponent, QStringLiteral("Access granted"));
        break;
    }
    default:
        co_return false;
    }
    setConnected(true);
    co_await refreshEvents();
    m_center.post(QStringLiteral("appleCalendarDidConnect"));
    co_return true;
}

void AppleCalendarManager::disconnect()
{
    m_defaults.setBool(kDisconnectedKey, true);
    setConnected(false);
    if (!m_events.isEmpty()) {
        m_events.clear();
        Q_EMIT eventsChanged();
    }
    if (m_lastSyncDate.isValid()) {
        m_lastSyncDate = QDateTime();
        Q_EMIT lastSyncDateChanged();
    }
    m_center.post(QStringLiteral("appleCalendarDidDisconnect"));
    log::info(kComponent, QStringLiteral("Disconnected"));
}

QList<LocalEvent> AppleCalendarManager::queryWindow() const
{
    const QDateTime start = m_clock.startOfDay(m_clock.now());
    return m_store.events(start, m_clock.addHours(start, kWindowHours));
}

void AppleCalendarManager::storeFetch(QList<LocalEvent> events)
{
    m_events = std::move(events);
    Q_EMIT eventsChanged();
    m_lastSyncDate = m_clock.now();
    Q_EMIT lastSyncDateChanged();
    setError(QString());
}

QCoro::Task<QList<LocalEvent>> AppleCalendarManager::fetchUpcomingEvents()
{
    if (!m_isConnected)
        co_return QList<LocalEvent>{};
    storeFetch(queryWindow());
    log::info(kComponent, QStringLiteral("Found %1 events for next 48 hours").arg(m_events.size()));
    // as_const: QCoro moves from a non-const lvalue handed to co_return.
    co_return std::as_const(m_events);
}

QCoro::Task<> AppleCalendarManager::refreshEvents()
{
    if (!m_isConnected) {
        log::info(kComponent, QStringLiteral("Not connected, skipping fetch"));
        co_return;
    }
    storeFetch(queryWindow());
    log::info(kComponent,
              QStringLiteral("Fetched %1 events for next 48 hours").arg(m_events.size()));
}

void AppleCalendarManager::setConnected(bool connected)
{
    if (connected == m_isConnected)
        return;
    m_isConnected = connected;
    Q_EMIT isConnectedChanged();
}

void AppleCalendarManager::setError(const QString& error)
{
    if (error == m_error && error.isNull() == m_error.isNull())
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace ovra
