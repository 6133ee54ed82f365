#include "AppDelegate.h"

#include "AnalyticsManager.h"
#include "AttentionEngine.h"
#include "CallbackRouter.h"
#include "EveningReportScheduler.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "SupabaseManager.h"
#include "UserNotificationCenter.h"
#include "UserNotificationResponse.h"

#include <QPointer>
#include <QTimer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppDelegate");

} // namespace

AppDelegate::AppDelegate(AnalyticsManager& analytics, UserNotificationCenter& notifications,
                         EveningReportScheduler& eveningReport, AttentionEngine& engine,
                         SupabaseManager& supabase, NotificationCenter& center,
                         CallbackRouter& callbacks, QObject* parent)
    : QObject(parent), m_analytics(analytics), m_notifications(notifications),
      m_eveningReport(eveningReport), m_engine(engine), m_supabase(supabase), m_center(center),
      m_callbacks(callbacks)
{}

AppDelegate::~AppDelegate()
{
    if (m_notifications.delegate() == this)
        m_notifications.setDelegate(nullptr);
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_analytics.initialize();
    m_notifications.setDelegate(this);
    requestPermissionAndSchedule();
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

void AppDelegate::followSession()
{
    if (m_supabase.isAuthenticated())
        m_engine.startBackgroundSync();
    else
        m_engine.stopBackgroundSync();
}

void AppDelegate::didReceive(const UserNotificationResponse& response)
{
    if (response.notificationIdentifier == EveningReportScheduler::kNotificationId)
        m_center.post(kShowEveningReport);
}

} // namespace ovra
