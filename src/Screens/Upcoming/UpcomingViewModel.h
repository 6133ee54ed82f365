#pragma once

#include "UpcomingEvent.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariantList>

namespace ovra {

class AppleCalendarManager;
class CalendarAppOpener;
class Clock;
struct LocalEvent;

/// The model behind the Upcoming screen: the events of this machine's calendars that start
/// within the next 48 hours, by day.
class UpcomingViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QVariantList groupedEvents READ groupedEventsForQml NOTIFY groupedEventsChanged)

public:
    static constexpr int kWindowHours = 48;

    /// One local day of the list: its start and its events, earliest first.
    struct EventGroup
    {
        QDateTime date;
        QList<UpcomingEvent> events;
    };

    UpcomingViewModel(AppleCalendarManager& calendars, const Clock& clock,
                      CalendarAppOpener& calendarApp, QObject* parent = nullptr);

    /// Asks the calendars again and publishes the new list.
    QCoro::Task<> loadEvents();
    /// The events that start from `now` to 48 hours later, as rows by day. Events with the
    /// same start keep the given order.
    static QList<EventGroup> group(const QList<LocalEvent>& events, const QDateTime& now,
                                   const Clock& clock);

    bool isLoading() const { return m_isLoading; }
    const QList<EventGroup>& groupedEvents() const { return m_groupedEvents; }

    /// The screen was shown: starts a load.
    Q_INVOKABLE void appear();
    /// "Today", "Tomorrow" or the date, worked out when the section is drawn.
    Q_INVOKABLE QString dayTitle(const QDateTime& date) const;
    /// The start's time of day in the locale's short style.
    Q_INVOKABLE QString timeText(const QDateTime& t) const;
    /// Brings up the desktop's calendar application; the event is not handed to it.
    Q_INVOKABLE void openCalendarApp();

Q_SIGNALS:
    void isLoadingChanged();
    void groupedEventsChanged();

private:
    QVariantList groupedEventsForQml() const;
    void setLoading(bool loading);

    AppleCalendarManager& m_calendars;
    const Clock& m_clock;
    CalendarAppOpener& m_calendarApp;
    QList<EventGroup> m_groupedEvents;
    bool m_isLoading = false;
};

} // namespace ovra
