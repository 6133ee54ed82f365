#pragma once

#include "UserNotificationCenterDelegate.h"

#include <QObject>

namespace ovra {

class AnalyticsManager;
class AttentionEngine;
class CallbackRouter;
class EveningReportScheduler;
class NotificationCenter;
class SupabaseManager;
class UserNotificationCenter;

/// Where the running application meets the desktop: the launch sequence (usage analytics,
/// notification permission and the daily evening report, the engine's background sync, the
/// routing of browser callbacks) and the answer to opened notifications.
class AppDelegate : public QObject, public UserNotificationCenterDelegate
{
    Q_OBJECT
public:
    static inline const QString kShowEveningReport = QStringLiteral("showEveningReport");

    AppDelegate(AnalyticsManager& analytics, UserNotificationCenter& notifications,
                EveningReportScheduler& eveningReport, AttentionEngine& engine,
                SupabaseManager& supabase, NotificationCenter& center, CallbackRouter& callbacks,
                QObject* parent = nullptr);
    ~AppDelegate() override;

    /// Runs once the application object exists; nothing in it waits for an answer.
    void applicationDidFinishLaunching();
    void didReceive(const UserNotificationResponse& response) override;

private:
    QCoro::Task<> requestPermissionAndSchedule();
    /// The background sync runs only while someone is signed in.
    void followSession();

    AnalyticsManager& m_analytics;
    UserNotificationCenter& m_notifications;
    EveningReportScheduler& m_eveningReport;
    AttentionEngine& m_engine;
    SupabaseManager& m_supabase;
    NotificationCenter& m_center;
    CallbackRouter& m_callbacks;
};

} // namespace ovra
