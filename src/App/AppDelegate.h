#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace ovra {

class AnalyticsManager;
class AttentionEngine;
class CallbackRouter;
class EveningReportScheduler;
class ReminderService;
class SupabaseManager;
class UserNotificationCenter;

/// The launch sequence: usage analytics, the notification permission with the daily evening
/// report, the engine's background sync while someone is signed in, and the routing of
/// browser callbacks. Opened notifications are the notification router's.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    AppDelegate(AnalyticsManager& analytics, UserNotificationCenter& notifications,
                EveningReportScheduler& eveningReport, AttentionEngine& engine,
                SupabaseManager& supabase, CallbackRouter& callbacks, QObject* parent = nullptr);

    /// Runs once the application object exists; nothing in it waits for an answer.
    void applicationDidFinishLaunching();
    /// Asked for its permission, with which it puts the signed-in user's pending reminders back.
    void setReminderService(ReminderService* reminders) { m_reminders = reminders; }

private:
    QCoro::Task<> requestPermissionAndSchedule();
    QCoro::Task<> startReminders();
    /// The background sync runs only while someone is signed in.
    void followSession();

    AnalyticsManager& m_analytics;
    UserNotificationCenter& m_notifications;
    EveningReportScheduler& m_eveningReport;
    AttentionEngine& m_engine;
    SupabaseManager& m_supabase;
    CallbackRouter& m_callbacks;
    ReminderService* m_reminders = nullptr;
};

} // namespace ovra
