#include "AppDelegate.h"

#include "AnalyticsManager.h"
#include "AttentionEngine.h"
#include "CallbackRouter.h"
#include "EveningReportScheduler.h"
#include "Log.h"
#include "ReminderNotificationService.h"
#include "ReminderService.h"
#include "SupabaseManager.h"
#include "UserNotificationCenter.h"

#include <QPointer>
#include <QTimer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppDelegate");

} // namespace

AppDelegate::AppDelegate(AnalyticsManager& analytics, UserNotificationCenter& notifications,
                         EveningReportScheduler& eveningReport, AttentionEngine& engine,
                         SupabaseManager& supabase, CallbackRouter& callbacks, QObject* parent)
    : QObject(parent), m_analytics(analytics), m_notifications(notifications),
      m_eveningReport(eveningReport), m_engine(engine), m_supabase(supabase), m_callbacks(callbacks)
{}

void AppDelegate::applicationDidFinishLaunching()
{
    m_analytics.initialize();
    requestPermissionAndSchedule();
    if (m_reminders)
        startReminders();
    // The sync task starts after this method returns, as its own turn of the event loop.
    QTimer::singleShot(0, this, [this] {
        connect(&m_supabase, &SupabaseManager::isAuthenticatedChanged, this,
                &AppDelegate::followSession);
        followSession();
    });
    // Callbacks that arrived with the launch or before this point are routed from here on.
    m_callbacks.start();
}

QCoro::Task<> AppDelegate::requestPermissionAndSchedule()
{
    QPointer self(this);
    const UserNotificationCenter::Authorization answer =
        co_await m_notifications.requestAuthorization();
    if (self)
        m_eveningReport.handlePermissionResult(answer.granted, answer.error);
}

QCoro::Task<> AppDelegate::startReminders()
{
    QPointer self(this);
    co_await m_reminders->notificationService().requestAuthorization();
    // The pending reminders are put back once the signed-in user's folder is open: now, when it
    // already is, or when their session begins.
    if (self)
        m_reminders->permissionAnswered();
}

void AppDelegate::followSession()
{
    if (m_supabase.isAuthenticated())
        m_engine.startBackgroundSync();
    else
        m_engine.stopBackgroundSync();
}

} // namespace ovra
