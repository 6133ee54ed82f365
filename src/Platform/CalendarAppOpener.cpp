#include "CalendarAppOpener.h"

#include "Async.h"
#include "Log.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <gio/gio.h>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("CalendarAppOpener");

// The freedesktop lookup: mimeapps.list defaults in the XDG order, then the installed
// applications that declare the type.
bool launchDefaultCalendarApp()
{
    GAppInfo* app = g_app_info_get_default_for_type("text/calendar", FALSE);
    if (!app) {
        log::info(kComponent, QStringLiteral("No application opens calendars"));
        return false;
    }
    GError* error = nullptr;
    const bool started = g_app_info_launch(app, nullptr, nullptr, &error);
    if (error) {
        log::warning(kComponent, QStringLiteral("Calendar application did not start: ") +
                                     QString::fromUtf8(error->message));
        g_error_free(error);
    }
    g_object_unref(app);
    return started;
}

} // namespace

CalendarAppOpener::CalendarAppOpener(QObject* parent)
    : CalendarAppOpener(&launchDefaultCalendarApp, parent)
{}

CalendarAppOpener::CalendarAppOpener(Launch launch, QObject* parent)
    : QObject(parent), m_launch(std::move(launch))
{}

void CalendarAppOpener::open()
{
    async::spawn(this, launchInBackground(), QStringLiteral("open calendar application"));
}

QCoro::Task<> CalendarAppOpener::launchInBackground()
{
    co_await openAndWait();
}

QCoro::Task<bool> CalendarAppOpener::openAndWait()
{
    // Reading the desktop's application entries can take a while on a cold cache.
    QFuture<bool> started = QtConcurrent::run(m_launch);
    co_return co_await started;
}

} // namespace ovra
