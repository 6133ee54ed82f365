#include "AppleCalendarSource.h"

#include "AppleCalendarManager.h"
#include "Clock.h"
#include "Log.h"
#include "UserDefaults.h"

#include <algorithm>
#include <utility>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppleCalendarSource");
const QString kSeparator = QStringLiteral(" \u2022 ");

} // namespace

const QString AppleCalendarSource::kCacheKey = QStringLiteral("cachedSignals_appleCalendar");

AppleCalendarSource::AppleCalendarSource(AppleCalendarManager& manager, UserDefaults& defaults,
                                         const Clock& clock)
    : CachedLocalSource(manager, defaults, clock, kCacheKey, kComponent), m_manager(manager)
{}

std::shared_ptr<AppleCalendarSource> AppleCalendarSource::create(AppleCalendarManager& manager,
                                                                 UserDefaults& defaults,
                                                                 const Clock& clock)
{
    return std::shared_ptr<AppleCalendarSource>(new AppleCalendarSource(manager, defaults, clock));
}

QCoro::Task<QList<Signal>> AppleCalendarSource::fetchFresh()
{
    markSyncing();
    const QList<LocalEvent> events = co_await m_manager.fetchUpcomingEvents();
    QList<Signal> signalList;
    signalList.reserve(events.size());
    for (const LocalEvent& event : events)
        signalList.append(makeSignal(event));
    markFetched(signalList, clock().now());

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
