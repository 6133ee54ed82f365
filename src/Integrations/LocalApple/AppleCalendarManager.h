#pragma once

#include "LocalAccessManager.h"

#include <QList>

namespace ovra {

/// The calendars of this machine: consent, connection, and the events of today and tomorrow.
class AppleCalendarManager : public LocalAccessManager
{
    Q_OBJECT

public:
    AppleCalendarManager(EventStore& store, UserDefaults& defaults, const Clock& clock,
                         NotificationCenter& center, QObject* parent = nullptr);

    static const QString kDeniedText;

    /// The result of the last fetch of the window.
    const QList<LocalEvent>& events() const { return m_events; }

    /// Events from local midnight today for 48 hours; empty while disconnected.
    QCoro::Task<QList<LocalEvent>> fetchUpcomingEvents();
    QCoro::Task<> refreshEvents();

Q_SIGNALS:
    void eventsChanged();

private:
    QCoro::Task<> fetchAfterConnect() override;
    void clearFetched() override;
    /// Reads the window off the GUI thread and keeps it, unless the calendars were disconnected
    /// or this manager destroyed meanwhile.
    QCoro::Task<> fetchWindow();
    void storeFetch(QList<LocalEvent> events);

    QList<LocalEvent> m_events;
};

} // namespace ovra
