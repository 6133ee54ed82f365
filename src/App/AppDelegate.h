#pragma once

#include "UserNotificationCenterDelegate.h"

#include <QObject>

namespace ovra {

class AttentionEngine;
class EveningReportScheduler;
class NotificationCenter;
class SupabaseManager;
class UserNotificationCenter;

/// Where the running application meets the desktop: the launch sequence (notification
/// permission and the daily evening report, the engine's background sync) and the answer to
/// opened notifications until another service takes that role over.
class AppDelegate : public QObject, public UserNotificationCenterDelegate
{
    Q_OBJECT
public:
    static inline const QString kShowEveningReport = QStringLiteral("showEveningReport");

    AppDelegate(UserNotificationCenter& notifications, EveningReportScheduler& eveningReport,
                AttentionEngine& engine, SupabaseManager& supabase, NotificationCenter& center,
                QObject* parent = nullptr);
    ~AppDelegate() override;

    /// Runs once the application object exists; nothing in it waits for an answer.
    void applicationDidFinishLaunching();
    void didReceive(const UserNotificationResponse& response) override;

private:
    QCoro::Task<> requestPermissionAndSchedule();
    /// The background sync runs only while someone is signed in.
    void followSession();

    UserNotificationCenter& m_notifications;
    EveningReportScheduler& m_eveningReport;
    AttentionEngine& m_engine;
    SupabaseManager& m_supabase;
    NotificationCenter& m_center;
};

} // namespace ovra
