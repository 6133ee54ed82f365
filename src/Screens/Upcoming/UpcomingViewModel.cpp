#include "UpcomingViewModel.h"

#include "AppleCalendarManager.h"
#include "Async.h"
#include "CalendarAppOpener.h"
#include "Clock.h"
#include "DayTitle.h"
#include "LocalEvent.h"

#include <QMap>
#include <QPointer>
#include <algorithm>

namespace ovra {

UpcomingViewModel::UpcomingViewModel(AppleCalendarManager& calendars, const Clock& clock,
                                     CalendarAppOpener& calendarApp, QObject* parent)
    : QObject(parent), m_calendars(calendars), m_clock(clock), m_calendarApp(calendarApp)
{}

QCoro::Task<> UpcomingViewModel::loadEvents()
{
    setLoading(true);
    QPointer<UpcomingViewModel> self(this);
    const QList<LocalEvent> events = co_await m_calendars.fetchUpcomingEvents();
    if (!self)
        co_return;
    m_groupedEvents = group(events, m_clock.now(), m_clock);
    Q_EMIT groupedEventsChanged();
    setLoading(false);
}

QList<UpcomingViewModel::EventGroup>
UpcomingViewModel::group(const QList<LocalEvent>& events, const QDateTime& now, const Clock& clock)
{
    const QDateTime end = clock.addHours(now, kWindowHours);
    QList<UpcomingEvent> kept;
    for (const LocalEvent& e : events) {
        // Begun already (today's all-day events too) or beyond the window; an event without
        // a start cannot be placed.
        if (e.start.isValid() && e.start >= now && e.start <= end)
            kept.append(UpcomingEvent::from(e, now));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const UpcomingEvent& a, const UpcomingEvent& b) {
        return a.startDate < b.startDate;
    });
    QMap<QDateTime, QList<UpcomingEvent>> byDay;
    for (const UpcomingEvent& e : kept)
        byDay[clock.startOfDay(e.startDate)].append(e);
    QList<EventGroup> groups;
    for (auto it = byDay.begin(); it != byDay.end(); ++it)
        groups.append(EventGroup{it.key(), *it});
    return groups;
}

void UpcomingViewModel::appear()
{
    async::spawn(this, loadEvents(), QStringLiteral("upcoming load"));
}

QString UpcomingViewModel::dayTitle(const QDateTime& date) const
{
    return DayTitle::of(date, m_clock, DayTitle::Neighbour::tomorrow);
}

QString UpcomingViewModel::timeText(const QDateTime& t) const
{
    return DayTitle::timeOfDay(t, m_clock);
}

void UpcomingViewModel::openCalendarApp()
{
    m_calendarApp.open();
}

QVariantList UpcomingViewModel::groupedEventsForQml() const
{
    QVariantList out;
    for (const EventGroup& group : m_groupedEvents) {
        QVariantList rows;
        for (const UpcomingEvent& e : group.events) {
            const QString location = e.location.value_or(QString());
            rows.append(QVariantMap{{QStringLiteral("eventId"), e.id},
                                    {QStringLiteral("title"), e.title},
                                    {QStringLiteral("start"), e.startDate},
                                    {QStringLiteral("location"), location},
                                    {QStringLiteral("hasLocation"), !location.isEmpty()},
                                    {QStringLiteral("duration"),
                                     e.durationMinutes
                                         ? QString::number(*e.durationMinutes) + QLatin1Char('m')
                                         : QString()}});
        }
        out.append(
            QVariantMap{{QStringLiteral("date"), group.date}, {QStringLiteral("events"), rows}});
    }
    return out;
}

void UpcomingViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace ovra
