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
constexpr int kWindowHours = 48;

} // namespace

const QString AppleCalendarManager::kDeniedText =
    QStringLiteral("Calendar access denied. Connect Calendar in Settings to allow it.");

AppleCalendarManager::AppleCalendarManager(EventStore& store, UserDefaults& defaults,
                                           const Clock& clock, NotificationCenter& center,
                                           QObject* parent)
    : LocalAccessManager(Kind{EventStore::EntityType::Event, kComponent,
                              QStringLiteral("appleCalendarDisconnected"), kDeniedText,
                              QStringLiteral("appleCalendarDidConnect"),
                              QStringLiteral("appleCalendarDidDisconnect")},
                         store, defaults, clock, center, parent)
{}

QCoro::Task<> AppleCalendarManager::fetchAfterConnect()
{
    return refreshEvents();
}

void AppleCalendarManager::clearFetched()
{
    if (m_events.isEmpty())
        return;
    m_events.clear();
    Q_EMIT eventsChanged();
}

QCoro::Task<> AppleCalendarManager::fetchWindow()
{
    const QDateTime start = clock().startOfDay(clock().now());
    QPointer<AppleCalendarManager> self(this);
    QList<LocalEvent> events =
        co_await store().eventsInBackground(start, clock().addHours(start, kWindowHours));
    if (self && isConnected())
        storeFetch(std::move(events));
}

void AppleCalendarManager::storeFetch(QList<LocalEvent> events)
{
    m_events = std::move(events);
    Q_EMIT eventsChanged();
    markSynced();
}

QCoro::Task<QList<LocalEvent>> AppleCalendarManager::fetchUpcomingEvents()
{
    if (!isConnected())
        co_return QList<LocalEvent>{};
    QPointer<AppleCalendarManager> self(this);
    co_await fetchWindow();
    if (!self)
        co_return QList<LocalEvent>{};
    log::info(kComponent, QStringLiteral("Found %1 events for next 48 hours").arg(m_events.size()));
    // as_const: QCoro moves from a non-const lvalue handed to co_return.
    co_return std::as_const(m_events);
}

QCoro::Task<> AppleCalendarManager::refreshEvents()
{
    if (!isConnected()) {
        log::info(kComponent, QStringLiteral("Not connected, skipping fetch"));
        co_return;
    }
    QPointer<AppleCalendarManager> self(this);
    co_await fetchWindow();
    if (!self)
        co_return;
    log::info(kComponent,
              QStringLiteral("Fetched %1 events for next 48 hours").arg(m_events.size()));
}

} // namespace ovra
