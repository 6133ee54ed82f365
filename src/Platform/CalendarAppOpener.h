#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace ovra {

/// Starts the desktop's calendar application (its default handler of text/calendar) without a
/// file, as a "show my calendar" button does. Kept apart from UrlOpener, which opens only web
/// and mail links.
class CalendarAppOpener : public QObject
{
    Q_OBJECT
public:
    /// Starts the application; true when one was found and started.
    using Launch = std::function<bool()>;

    /// With the desktop's own default application.
    explicit CalendarAppOpener(QObject* parent = nullptr);
    CalendarAppOpener(Launch launch, QObject* parent = nullptr);

    /// Looks the application up and starts it off the GUI thread; nothing is reported to the
    /// user when no calendar application is set up.
    void open();
    /// The same, awaitable: true when an application was started.
    QCoro::Task<bool> openAndWait();

private:
    QCoro::Task<> launchInBackground();

    Launch m_launch;
};

} // namespace ovra
