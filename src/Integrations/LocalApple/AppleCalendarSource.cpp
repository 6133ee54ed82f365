#include "AppleCalendarSource.h"

#include "AppleCalendarManager.h"
#include "Clock.h"
#include "Log.h"
#include "SignalSourceError.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTimer>
#include <algorithm>
#include <chrono>
#include <utility>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleCalendarSource");
const QString kSeparator = QStringLiteral(" \u2022 ");

} // namespace

const QString AppleCalendarSource::kCacheKey = QStringLiteral("cachedSignals_appleCalendar");

AppleCalendarSource::AppleCalendarSource(AppleCalendarManager& manager, UserDefaults& defaults,
                                         const Clock& clock)
    : m_manager(manager), m_clock(clock), m_cache(defaults, kCacheKey)
{
    if (m_cache.load())
        log::info(kComponent,
                  QStringLiteral("Loaded %1 cached signals").arg(m_cache.signalList.size()));
}

std::shared_ptr<AppleCalendarSource> AppleCalendarSource::create(AppleCalendarManager& manager,
                                                                 UserDefaults& defaults,
                                                                 const Clock& clock)
{
    return std::shared_ptr<AppleCalendarSource>(new AppleCalendarSource(manager, defaults, clock));
}

std::shared_ptr<AppleCalendarSource> AppleCalendarSource::create()
{
    return create(AppleCalendarManager::shared(), UserDefaults::standard(), Clock::system());
}

QCoro::Task<QList<Signal>> AppleCalendarSource::fetchSignals()
{
    if (!m_manager.isConnected()) {
        m_syncStatus = SyncStatus::disabled();
        throw SignalSourceError::notConnected();
    }
    if (!m_cache.isFresh(m_clock.now()))
        co_return co_await fetchFromCalendar();

    log::info(kComponent,
              QStringLiteral("Returning %1 cached signals (fresh)").arg(m_cache.signalList.size()));
    m_lastSyncDate = m_cache.timestamp;
    m_syncStatus = SyncStatus::ok();
    // The caller gets its answer first; the refresh holds the source until it is done.
    [](std::shared_ptr<AppleCalendarSource> self) -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await self->fetchFromCalendar();
    }(shared_from_this());
    // as_const: QCoro moves from a non-const lvalue handed to co_return.
    co_return std::as_const(m_cache.signalList);
}

QCoro::Task<QList<Signal>> AppleCalendarSource::fetchFromCalendar()
{
    m_syncStatus = SyncStatus::syncing();
    const QList<LocalEvent> events = co_await m_manager.fetchUpcomingEvents();
    m_lastSyncDate = m_clock.now();
    m_syncStatus = SyncStatus::ok();
    QList<Signal> signalList;
    signalList.reserve(events.size());
    for (const LocalEvent& event : events)
        signalList.append(makeSignal(event));
    m_cache.signalList = signalList;
    m_cache.timestamp = m_clock.now();
    m_cache.save();

    log::info(kComponent, QStringLiteral("Fetched %1 calendar events").arg(events.size()));
    for (const LocalEvent& event : events) {
        const QString title = event.title ? redact::text(*event.title) : QStringLiteral("untitled");
        log::info(
            kComponent,
            QStringLiteral("Event: %1 | Start: %2 | AllDay: %3")
                .arg(title,
                     event.start.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")),
                     event.isAllDay ? QStringLiteral("true") : QStringLiteral("false")));
    }
    co_return signalList;
}

Signal AppleCalendarSource::makeSignal(const LocalEvent& event) const
{
    QStringList snippetParts{event.calendar.title};
    if (event.location && !event.location->isEmpty())
        snippetParts.append(*event.location);
    QStringList participants;
    for (const LocalParticipant& attendee : event.attendees)
        participants.append(attendee.name.value_or(attendee.url.toString()));
    const bool awaitsAnswer =
        std::any_of(event.attendees.begin(), event.attendees.end(), [](const LocalParticipant& a) {
            return a.isCurrentUser && a.status == LocalParticipant::Status::Pending;
        });

    Signal signal;
    signal.key = DecisionKey{SignalSource::appleCalendar, QStringLiteral("local"), event.identifier,
                             std::nullopt};
    signal.source = SignalSource::appleCalendar;
    signal.title = event.title.value_or(QStringLiteral("Untitled Event"));
    signal.snippet = snippetParts.join(kSeparator);
    signal.timestamp = event.start;
    signal.participants = participants;
    signal.meetingDate = event.start;
    signal.requiresResponse = awaitsAnswer;
    signal.sourceId = event.identifier;
    signal.sourceThreadId = event.calendar.identifier;
    return signal;
}

} // namespace ovra
