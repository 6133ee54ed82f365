#include "AIFixtures.h"
#include "Await.h"
#include "EveningReportScheduler.h"
#include "FakeNotificationService.h"
#include "FreedesktopNotificationPresenter.h"
#include "LogCapture.h"
#include "RecordingNotificationPresenter.h"
#include "TestEnv.h"
#include "UserDefaults.h"
#include "UserNotificationCenter.h"
#include "UserNotificationCenterDelegate.h"
#include "UserNotificationResponse.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

struct RecordingDelegate : UserNotificationCenterDelegate
{
    void didReceive(const UserNotificationResponse& response) override
    {
        responses.append(response);
    }
    QList<UserNotificationResponse> responses;
};

class EveningReportTest : public TempEnv
{
protected:
    UserNotificationTrigger::DateComponents scheduledTime() const
    {
        const auto pending = center.pendingNotificationRequests();
        EXPECT_EQ(pending.size(), 1);
        return pending.isEmpty() ? UserNotificationTrigger::DateComponents{}
                                 : pending.first().trigger.components();
    }

    ManualClock clock{nyTime(2026, 12, 14, 10), newYork()};
    RecordingNotificationPresenter presenter;
    UserNotificationCenter center{clock, presenter, path("pending.json")};
    UserDefaults defaults{":memory:"};
    EveningReportScheduler scheduler{center, defaults};
};

} // namespace

TEST_F(EveningReportTest, OneDailyRequestAtSixByDefault)
{
    LogCapture log;
    scheduler.scheduleEveningReport();
    scheduler.scheduleEveningReport();
    const auto pending = center.pendingNotificationRequests();
    ASSERT_EQ(pending.size(), 1);
    const UserNotificationRequest& r = pending.first();
    EXPECT_EQ(r.identifier, "ovra.evening.report");
    EXPECT_EQ(r.content.title, "Evening Report");
    EXPECT_EQ(r.content.body, "Review what you accomplished today.");
    EXPECT_TRUE(r.content.sound);
    EXPECT_TRUE(r.content.userInfo.isEmpty() && r.content.categoryIdentifier.isEmpty());
    EXPECT_TRUE(r.trigger.repeats());
    EXPECT_EQ(r.trigger.components(),
              (UserNotificationTrigger::DateComponents{.hour = 18, .minute = 0}));
    EXPECT_EQ(center.nextFireTime("ovra.evening.report"), nyTime(2026, 12, 14, 18));
    EXPECT_TRUE(log.contains("[EveningReportScheduler] Scheduled daily notification at 18:00"));
    EXPECT_FALSE(defaults.contains(EveningReportScheduler::kHourKey));
}

TEST_F(EveningReportTest, StoredAndGivenTimes)
{
    const struct
    {
        std::optional<qint64> storedHour, storedMinute;
        std::optional<int> hour, minute;
        int expectedHour, expectedMinute;
    } cases[] = {
        {9, 30, {}, {}, 9, 30},
        {-2, {}, {}, {}, 18, 0},
        {0, {}, {}, {}, 0, 0}, // midnight is an hour like any other
        {9, 30, 7, 5, 7, 5},
    };
    for (const auto& c : cases) {
        defaults.remove(EveningReportScheduler::kHourKey);
        defaults.remove(EveningReportScheduler::kMinuteKey);
        if (c.storedHour)
            defaults.setInteger(EveningReportScheduler::kHourKey, *c.storedHour);
        if (c.storedMinute)
            defaults.setInteger(EveningReportScheduler::kMinuteKey, *c.storedMinute);
        scheduler.scheduleEveningReport(c.hour, c.minute);
        const auto time = scheduledTime();
        EXPECT_EQ(time.hour, c.expectedHour);
        EXPECT_EQ(time.minute, c.expectedMinute);
    }
}

TEST_F(EveningReportTest, MidnightGivenOnceStaysMidnight)
{
    LogCapture log;
    scheduler.scheduleEveningReport(0, std::nullopt);
    EXPECT_EQ(defaults.integer(EveningReportScheduler::kHourKey), 0);
    scheduler.scheduleEveningReport();
    EXPECT_EQ(scheduledTime().hour, 0);
    EXPECT_EQ(center.nextFireTime("ovra.evening.report"), nyTime(2026, 12, 15, 0));
    EXPECT_TRUE(log.contains("Scheduled daily notification at 0:00"));
}

TEST_F(EveningReportTest, PermissionAnswers)
{
    LogCapture log;
    scheduler.handlePermissionResult(false, std::nullopt);
    EXPECT_TRUE(log.contains("[EveningReportScheduler] Notification permission denied: unknown"));
    scheduler.handlePermissionResult(false, QStringLiteral("No notification service"));
    EXPECT_TRUE(log.contains("Notification permission denied: No notification service"));
    EXPECT_TRUE(center.pendingNotificationRequests().isEmpty());

    scheduler.handlePermissionResult(true, std::nullopt);
    EXPECT_TRUE(log.contains("[EveningReportScheduler] Notification permission granted"));
    EXPECT_EQ(center.pendingNotificationRequests().size(), 1);
}

TEST_F(EveningReportTest, AnImpossibleTimeIsLoggedNotScheduled)
{
    LogCapture log;
    scheduler.scheduleEveningReport(25, 0);
    EXPECT_TRUE(log.contains("[EveningReportScheduler] Failed to schedule: "));
    EXPECT_TRUE(center.pendingNotificationRequests().isEmpty());
}

TEST_F(EveningReportTest, OpeningTheDeliveredReportReachesTheDelegate)
{
    RecordingDelegate delegate;
    center.setDelegate(&delegate);
    scheduler.scheduleEveningReport(18, 0);
    clock.setNow(nyTime(2026, 12, 14, 18, 0, 1));
    center.deliverDueRequests();
    ASSERT_EQ(presenter.presented().size(), 1);
    ASSERT_TRUE(presenter.respond("ovra.evening.report",
                                  UserNotificationResponse::defaultActionIdentifier));
    ASSERT_EQ(delegate.responses.size(), 1);
    EXPECT_EQ(delegate.responses[0].notificationIdentifier, "ovra.evening.report");
    // Still pending for tomorrow.
    EXPECT_EQ(center.nextFireTime("ovra.evening.report"), nyTime(2026, 12, 15, 18));
    center.setDelegate(nullptr);
}

using EveningReportDesktopTest = TempEnv;

// As at launch: permission from the desktop's service, the scheduler's daily request, the
// centre's own timer firing, the service showing it and the user clicking it.
TEST_F(EveningReportDesktopTest, ClickOnTheShownReportReachesTheDelegate)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    FakeNotificationService service({"actions", "body"});
    ASSERT_TRUE(service.registered());
    FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(),
                                               service.serviceName());
    // 50 ms before the report is due, so the centre's timer fires almost at once.
    ManualClock clock{nyTime(2026, 12, 14, 17, 59, 59).addMSecs(950), newYork()};
    UserNotificationCenter center(clock, presenter, path("pending.json"));
    RecordingDelegate delegate;
    center.setDelegate(&delegate);
    QSignalSpy activations(&center, &UserNotificationCenter::activationRequested);
    UserDefaults defaults{":memory:"};
    EveningReportScheduler scheduler(center, defaults);

    const auto permission = await(center.requestAuthorization());
    ASSERT_TRUE(permission.granted);
    scheduler.handlePermissionResult(permission.granted, permission.error);
    ASSERT_EQ(center.nextFireTime(EveningReportScheduler::kNotificationId),
              nyTime(2026, 12, 14, 18));
    clock.setNow(nyTime(2026, 12, 14, 18));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls().isEmpty(); }));
    const FakeNotificationService::Call shown = service.calls().first();
    EXPECT_EQ(shown.summary, "Evening Report");
    EXPECT_EQ(shown.body, "Review what you accomplished today.");
    EXPECT_EQ(shown.actions, (QStringList{"default", "Open"}));
    EXPECT_TRUE(shown.hints.contains("sound-name"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return presenter.shownIdentifiers().contains(EveningReportScheduler::kNotificationId);
    }));

    const uint firstId = 101;
    Q_EMIT service.ActionInvoked(firstId, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.responses.isEmpty(); }));
    ASSERT_EQ(delegate.responses.size(), 1);
    const UserNotificationResponse& response = delegate.responses.first();
    // The report is known by its identifier alone.
    EXPECT_EQ(response.notificationIdentifier, "ovra.evening.report");
    EXPECT_EQ(response.actionIdentifier, UserNotificationResponse::defaultActionIdentifier);
    EXPECT_TRUE(response.content.userInfo.isEmpty());
    EXPECT_EQ(activations.size(), 1) << "a click brings the app to the front";
    EXPECT_EQ(service.calls().size(), 1);
    EXPECT_EQ(center.nextFireTime(EveningReportScheduler::kNotificationId),
              nyTime(2026, 12, 15, 18));
    center.setDelegate(nullptr);
}
