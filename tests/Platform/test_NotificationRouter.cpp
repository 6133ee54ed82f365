#include "NotificationRouter.h"

#include "Clock.h"
#include "NotificationCenter.h"
#include "RecordingNotificationPresenter.h"
#include "UserNotificationCenter.h"
#include "UserNotificationResponse.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace ovra;

namespace {

const QString kClickAction = UserNotificationResponse::defaultActionIdentifier;

class NotificationRouterTest : public ::testing::Test
{
protected:
    /// The user answers a delivered notification, as the desktop reports it.
    void respond(const QString& identifier, const QString& action, const QVariantMap& userInfo = {})
    {
        UserNotificationResponse response;
        response.notificationIdentifier = identifier;
        response.content.userInfo = userInfo;
        response.actionIdentifier = action;
        Q_EMIT presenter.responded(response);
    }

    QStringList postedNames() const
    {
        QStringList names;
        for (const QList<QVariant>& args : posted)
            names.append(args.at(0).toString());
        return names;
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000)};
    RecordingNotificationPresenter presenter;
    UserNotificationCenter center{clock, presenter, dir.filePath(QStringLiteral("n.json"))};
    NotificationCenter events;
    QSignalSpy posted{&events, &NotificationCenter::posted};
    NotificationRouter router{center, events};
    QList<QPair<QString, QString>> handled;
    NotificationRouter::ReminderHandler handler = [this](const QString& action, const QString& id) {
        handled.append({action, id});
    };
};

} // namespace

TEST_F(NotificationRouterTest, EveningReportOpensBeforeAndAfterRemindersJoin)
{
    EXPECT_EQ(center.delegate(), &router);
    respond(QStringLiteral("ovra.evening.report"), kClickAction);
    router.setReminderHandler(handler);
    respond(QStringLiteral("ovra.evening.report"), kClickAction);

    EXPECT_EQ(postedNames(), (QStringList{"showEveningReport", "showEveningReport"}));
    EXPECT_FALSE(posted.at(1).at(1).isValid()) << "posted with no payload";
    EXPECT_TRUE(handled.isEmpty());
}

TEST_F(NotificationRouterTest, ReminderResponsesByKindOfAction)
{
    const QVariantMap info{{"reminderId", "r-1"}, {"signalId", "s-9"}};
    respond(QStringLiteral("reminder-r-1"), QStringLiteral("REMINDER_DONE"), info);
    EXPECT_TRUE(handled.isEmpty());
    router.setReminderHandler(handler);
    EXPECT_EQ(handled, (QList<QPair<QString, QString>>{{"REMINDER_DONE", "r-1"}}))
        << "an action that came before the reminder service is handed over, not lost";

    respond(QStringLiteral("reminder-r-1"), QStringLiteral("REMINDER_SNOOZE_1H"), info);
    EXPECT_EQ(handled.size(), 2);
    EXPECT_EQ(handled.last(), (QPair<QString, QString>{"REMINDER_SNOOZE_1H", "r-1"}));

    respond(QStringLiteral("reminder-r-1"), kClickAction, info);
    ASSERT_EQ(postedNames(), QStringList{"reminderTapped"});
    EXPECT_EQ(posted.at(0).at(1).toMap(), info);

    // No string under "reminderId": nothing at all.
    respond(QStringLiteral("reminder-7"), QStringLiteral("REMINDER_DONE"), {{"reminderId", 7}});
    respond(QStringLiteral("reminder-7"), kClickAction, {{"reminderId", 7}});
    respond(QStringLiteral("other"), kClickAction);
    EXPECT_EQ(handled.size(), 2);
    EXPECT_EQ(posted.size(), 1);
}

TEST(NotificationRouter, LeavesTheCentreWithoutDelegateWhenGone)
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'800'000'000)};
    RecordingNotificationPresenter presenter;
    UserNotificationCenter center{clock, presenter, dir.filePath(QStringLiteral("n.json"))};
    NotificationCenter events;
    auto router = std::make_unique<NotificationRouter>(center, events);
    EXPECT_EQ(center.delegate(), router.get());
    router.reset();
    EXPECT_EQ(center.delegate(), nullptr);
}
