#include "Await.h"
#include "UserNotificationCenter.h"

#include "Clock.h"
#include "FakeNotificationService.h"
#include "FreedesktopNotificationPresenter.h"
#include "PrivateBus.h"
#include "RecordingNotificationPresenter.h"
#include "TestEnv.h"
#include "UserNotificationCenterDelegate.h"
#include "UserNotificationResponse.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusPendingReply>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

using namespace ovra;
using ovra::test::FakeNotificationService;
using Components = UserNotificationTrigger::DateComponents;

namespace {

/// D-Bus round trips through the session bus can take seconds on a loaded machine.
const int kBusWait = int(ovra::test::kWaitLimit.count());

QDateTime utcTime(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

std::string iso(const std::optional<QDateTime>& t)
{
    return t ? t->toUTC().toString(Qt::ISODate).toStdString() : "never";
}

UserNotificationRequest request(const QString& id, const UserNotificationTrigger& trigger,
                                const QString& title = QStringLiteral("Title"))
{
    return {id, {title, {}, QStringLiteral("Body"), true, {}, {}}, trigger};
}

UserNotificationTrigger daily(int hour, int minute)
{
    return UserNotificationTrigger::calendar({.hour = hour, .minute = minute}, true);
}

struct RecordingDelegate : UserNotificationCenterDelegate
{
    void didReceive(const UserNotificationResponse& response) override
    {
        responses.append(response);
    }
    QList<UserNotificationResponse> responses;
};

struct FireCase
{
    const char* name;
    const char* zone;
    UserNotificationTrigger trigger;
    const char* after;
    const char* expected; // nullptr: never fires again
};

} // namespace

// 2026 transitions: New York springs forward 8 March 02:00 and falls back 1 November 02:00;
// Berlin springs forward 29 March 02:00 and falls back 25 October 03:00.
TEST(UserNotificationTrigger, NextFireTime)
{
    using T = UserNotificationTrigger;
    const FireCase cases[] = {
        {"daily keeps local time into summer time", "Europe/Berlin", daily(18, 0),
         "2026-03-28T17:00:00Z", "2026-03-29T16:00:00Z"},
        {"daily keeps local time into winter time", "Europe/Berlin", daily(18, 0),
         "2026-10-24T16:00:00Z", "2026-10-25T17:00:00Z"},
        {"time in the skipped hour fires when it ends", "America/New_York", daily(2, 30),
         "2026-03-08T06:00:00Z", "2026-03-08T07:00:00Z"},
        {"repeated hour fires once a day", "America/New_York", daily(1, 30), "2026-11-01T05:30:00Z",
         "2026-11-02T06:30:00Z"},
        {"fire time itself is not after", "Europe/Berlin", T::calendar({.hour = 9}, true),
         "2026-06-01T07:00:00Z", "2026-06-02T07:00:00Z"},
        {"minute only fires hourly", "UTC", T::calendar({.minute = 30}, true),
         "2026-06-01T10:45:00Z", "2026-06-01T11:30:00Z"},
        {"seconds are zero unless given", "UTC",
         T::calendar({.year = 2026, .month = 6, .day = 1, .hour = 14, .minute = 30}, false),
         "2026-06-01T14:00:00Z", "2026-06-01T14:30:00Z"},
        {"leap day waits for a leap year", "UTC",
         T::calendar({.month = 2, .day = 29, .hour = 9}, true), "2026-03-01T00:00:00Z",
         "2028-02-29T09:00:00Z"},
        {"day 31 skips short months", "UTC", T::calendar({.day = 31, .hour = 9}, true),
         "2026-04-01T00:00:00Z", "2026-05-31T09:00:00Z"},
        {"past full date never fires", "UTC",
         T::calendar({.year = 2026, .month = 1, .day = 5, .hour = 9}, false),
         "2026-02-01T00:00:00Z", nullptr},
        {"interval counts from after", "UTC", T::timeInterval(3600, true), "2026-06-01T10:00:00Z",
         "2026-06-01T11:00:00Z"},
        {"future date", "UTC", T::date(utcTime("2026-06-02T08:00:00Z")), "2026-06-01T10:00:00Z",
         "2026-06-02T08:00:00Z"},
        {"past date never fires", "UTC", T::date(utcTime("2026-05-01T08:00:00Z")),
         "2026-06-01T10:00:00Z", nullptr},
    };
    for (const FireCase& c : cases) {
        const ManualClock clock(utcTime(c.after), QTimeZone(c.zone));
        const auto next = c.trigger.nextFireTime(utcTime(c.after), clock);
        EXPECT_EQ(iso(next), c.expected ? iso(utcTime(c.expected)) : "never") << c.name;
    }
}

class UserNotificationCenterTest : public test::TempEnv
{
protected:
    std::unique_ptr<UserNotificationCenter> makeCenter()
    {
        return std::make_unique<UserNotificationCenter>(clock, presenter,
                                                        path("notifications.json"));
    }

    ManualClock clock{utcTime("2026-03-28T11:00:00Z"), QTimeZone("Europe/Berlin")};
    RecordingNotificationPresenter presenter;
};

TEST_F(UserNotificationCenterTest, RejectsRequestsThatCannotFire)
{
    using T = UserNotificationTrigger;
    const std::pair<const char*, UserNotificationRequest> cases[] = {
        {"no identifier", request({}, daily(18, 0))},
        {"no components", request("a", T::calendar({}, true))},
        {"hour 24", request("a", daily(24, 0))},
        {"minute -1", request("a", daily(18, -1))},
        {"zero interval", request("a", T::timeInterval(0, false))},
        {"repeating every 30 s", request("a", T::timeInterval(30, true))},
        {"invalid date", request("a", T::date(QDateTime()))},
    };
    const auto center = makeCenter();
    for (const auto& [name, r] : cases)
        EXPECT_THROW(center->add(r), UserNotificationError) << name;
    EXPECT_TRUE(center->pendingNotificationRequests().isEmpty());
}

TEST_F(UserNotificationCenterTest, SameIdentifierTwiceLeavesOnePendingRequest)
{
    const auto center = makeCenter();
    center->add(request("ovra.evening.report", daily(18, 0), "first"));
    center->add(request("other", daily(7, 0)));
    center->add(request("ovra.evening.report", daily(9, 30), "second"));

    const auto pending = center->pendingNotificationRequests();
    ASSERT_EQ(pending.size(), 2);
    const auto evening = std::find_if(pending.begin(), pending.end(), [](const auto& r) {
        return r.identifier == "ovra.evening.report";
    });
    ASSERT_NE(evening, pending.end());
    EXPECT_EQ(evening->content.title, "second");
    EXPECT_EQ(iso(center->nextFireTime("ovra.evening.report")),
              iso(utcTime("2026-03-29T07:30:00Z")));
}

// Each start puts its requests back; one already pending as it stands costs no write.
TEST_F(UserNotificationCenterTest, AddingAPendingRequestUnchangedWritesNothing)
{
    const auto center = makeCenter();
    center->add(request("a", daily(18, 0)));
    ASSERT_TRUE(QFile::remove(path("notifications.json")));

    center->add(request("a", daily(18, 0)));
    EXPECT_FALSE(QFile::exists(path("notifications.json")));
    center->add(request("a", daily(18, 0), "changed"));
    EXPECT_TRUE(QFile::exists(path("notifications.json")));
    EXPECT_EQ(center->pendingNotificationRequests().size(), 1);
}

TEST_F(UserNotificationCenterTest, PendingRequestsSurviveANewInstance)
{
    UserNotificationRequest reminder =
        request("B6F1", UserNotificationTrigger::calendar(
                            {.year = 2026, .month = 4, .day = 2, .hour = 14, .minute = 30}, false));
    reminder.content.subtitle = "Quarterly numbers";
    reminder.content.categoryIdentifier = "OVRA_REMINDER";
    reminder.content.sound = false;
    reminder.content.userInfo = {{"reminderId", "B6F1"}, {"sourceType", "gmail"}};
    const QList<UserNotificationRequest> kept{
        reminder, request("daily", daily(18, 0)),
        request("hourly", UserNotificationTrigger::timeInterval(3600, true)),
        request("at", UserNotificationTrigger::date(utcTime("2026-03-30T10:00:00Z")))};
    {
        const auto center = makeCenter();
        for (const auto& r : kept)
            center->add(r);
        center->add(request("removed", daily(8, 0)));
        center->removePendingNotificationRequests({"removed", "unknown"});
    }
    const auto reopened = makeCenter();
    EXPECT_EQ(reopened->pendingNotificationRequests(), kept);
    EXPECT_EQ(iso(reopened->nextFireTime("B6F1")), iso(utcTime("2026-04-02T12:30:00Z")));
    EXPECT_EQ(iso(reopened->nextFireTime("hourly")), iso(utcTime("2026-03-28T12:00:00Z")));

    reopened->removeAllPendingNotificationRequests();
    EXPECT_TRUE(makeCenter()->pendingNotificationRequests().isEmpty());
}

TEST_F(UserNotificationCenterTest, DamagedEntryCostsOnlyItself)
{
    makeCenter()->add(request("good", daily(18, 0)));
    QFile file(path("notifications.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    text.replace("\"pending\":[", "\"pending\":[{\"request\":{\"identifier\":\"bad\"}},");
    file.resize(0);
    file.write(text);
    file.close();

    const auto pending = makeCenter()->pendingNotificationRequests();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().identifier, "good");
}

// Berlin moves to summer time on 29 March: the daily request must stay at 18:00 local.
TEST_F(UserNotificationCenterTest, DeliveryRearmsRepeatingAndRemovesOneTimeRequests)
{
    const auto center = makeCenter();
    center->add(request("daily", daily(18, 0)));
    center->add(request("once", UserNotificationTrigger::date(utcTime("2026-03-28T17:00:00Z"))));
    center->add(request("later", UserNotificationTrigger::date(utcTime("2026-04-01T08:00:00Z"))));

    clock.setNow(utcTime("2026-03-28T16:59:59Z"));
    center->deliverDueRequests();
    EXPECT_TRUE(presenter.presented().isEmpty());

    clock.setNow(utcTime("2026-03-28T17:00:00Z"));
    center->deliverDueRequests();
    ASSERT_EQ(presenter.presented().size(), 2);
    EXPECT_EQ(center->pendingNotificationRequests().size(), 2);
    EXPECT_FALSE(center->nextFireTime("once"));
    EXPECT_EQ(iso(center->nextFireTime("daily")), iso(utcTime("2026-03-29T16:00:00Z")));

    clock.setNow(utcTime("2026-03-29T16:00:00Z"));
    center->deliverDueRequests();
    ASSERT_EQ(presenter.presented().size(), 3);
    EXPECT_EQ(presenter.presented().last().identifier, "daily");
    EXPECT_EQ(iso(center->nextFireTime("daily")), iso(utcTime("2026-03-30T16:00:00Z")));
    EXPECT_EQ(iso(makeCenter()->nextFireTime("daily")), iso(utcTime("2026-03-30T16:00:00Z")));
}

TEST_F(UserNotificationCenterTest, CalendarTriggersFollowANewTimeZone)
{
    const auto center = makeCenter();
    center->add(request("daily", daily(18, 0)));
    center->add(request("at", UserNotificationTrigger::date(utcTime("2026-03-29T08:00:00Z"))));
    clock.setTimeZone(QTimeZone("America/New_York"));
    center->deliverDueRequests();
    EXPECT_TRUE(presenter.presented().isEmpty());
    EXPECT_EQ(iso(center->nextFireTime("daily")), iso(utcTime("2026-03-28T22:00:00Z")));
    EXPECT_EQ(iso(center->nextFireTime("at")), iso(utcTime("2026-03-29T08:00:00Z")));
    EXPECT_EQ(iso(makeCenter()->nextFireTime("daily")), iso(utcTime("2026-03-28T22:00:00Z")));
}

// While the app was closed both fire times passed: the one-time request still comes (late),
// the missed repetition does not.
TEST_F(UserNotificationCenterTest, StartUpDeliversMissedOneTimeRequestsOnly)
{
    {
        const auto center = makeCenter();
        center->add(request("daily", daily(18, 0)));
        center->add(
            request("once", UserNotificationTrigger::date(utcTime("2026-03-28T20:00:00Z"))));
    }
    clock.setNow(utcTime("2026-03-30T09:00:00Z"));
    const auto center = makeCenter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.presented().isEmpty(); }));
    EXPECT_EQ(presenter.presented().size(), 1);
    EXPECT_EQ(presenter.presented().first().identifier, "once");
    EXPECT_EQ(iso(center->nextFireTime("daily")), iso(utcTime("2026-03-30T16:00:00Z")));
}

TEST_F(UserNotificationCenterTest, ResponsesReachTheDelegateWithTheirActions)
{
    const UserNotificationAction open{"OPEN", "Open", true, false};
    const UserNotificationAction done{"DONE", "Done", false, false};
    const auto center = makeCenter();
    center->setNotificationCategories({{"CAT", {open, done}}});
    UserNotificationRequest r = request("r1", UserNotificationTrigger::timeInterval(60, false));
    r.content.categoryIdentifier = "CAT";
    r.content.userInfo = {{"reminderId", "r1"}};
    center->add(r);
    clock.advance(60);
    center->deliverDueRequests();
    ASSERT_EQ(presenter.presented().size(), 1);
    EXPECT_EQ(presenter.presented().first().actions, (QList{open, done}));

    // Without a delegate the response is dropped.
    EXPECT_TRUE(presenter.respond("r1", "DONE"));

    RecordingDelegate delegate;
    center->setDelegate(&delegate);
    QSignalSpy activations(center.get(), &UserNotificationCenter::activationRequested);
    const std::pair<QString, int> answers[] = {
        {"DONE", 0}, {"OPEN", 1}, {UserNotificationResponse::defaultActionIdentifier, 1}};
    for (const auto& [action, activated] : answers) {
        activations.clear();
        ASSERT_TRUE(presenter.respond("r1", action));
        ASSERT_FALSE(delegate.responses.isEmpty());
        EXPECT_EQ(delegate.responses.last().actionIdentifier, action);
        EXPECT_EQ(delegate.responses.last().notificationIdentifier, "r1");
        EXPECT_EQ(delegate.responses.last().content.userInfo.value("reminderId"), "r1");
        EXPECT_EQ(activations.size(), activated) << action.toStdString();
    }
    EXPECT_EQ(delegate.responses.size(), 3);
}

TEST_F(UserNotificationCenterTest, AuthorizationFollowsThePresenter)
{
    const auto center = makeCenter();
    EXPECT_EQ(center->authorizationStatus(),
              UserNotificationCenter::AuthorizationStatus::NotDetermined);
    presenter.setUnavailable(QStringLiteral("no service"));
    auto denied = ovra::test::await(center->requestAuthorization());
    EXPECT_FALSE(denied.granted);
    EXPECT_EQ(denied.error, QStringLiteral("no service"));
    EXPECT_EQ(center->authorizationStatus(), UserNotificationCenter::AuthorizationStatus::Denied);

    presenter.setUnavailable(std::nullopt);
    auto granted = ovra::test::await(center->requestAuthorization());
    EXPECT_TRUE(granted.granted);
    EXPECT_FALSE(granted.error);
    EXPECT_EQ(center->authorizationStatus(),
              UserNotificationCenter::AuthorizationStatus::Authorized);
}

namespace {

class FreedesktopTest : public UserNotificationCenterTest
{
protected:
    void SetUp() override
    {
        UserNotificationCenterTest::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    }

    // Schedules `r` and lets its trigger fire; returns once the service has answered Notify.
    void deliver(UserNotificationCenter& center, FreedesktopNotificationPresenter& presenter,
                 FakeNotificationService& service, const UserNotificationRequest& r)
    {
        const auto before = service.calls().size();
        center.add(r);
        clock.setNow(*center.nextFireTime(r.identifier));
        center.deliverDueRequests();
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls().size() > before; }, kBusWait));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return presenter.shownIdentifiers().contains(r.identifier); }, kBusWait));
    }

    /// The id the service at `name` gives another program's notification; 0 when it does not
    /// answer. The service answers on this thread, so the call is not made blocking.
    static uint notifyAsAnotherProgram(const QDBusConnection& bus, const QString& name)
    {
        QDBusMessage notify = QDBusMessage::createMethodCall(
            name, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
        notify << QString("Mail") << 0u << QString() << QString("New mail") << QString()
               << QStringList() << QVariantMap() << -1;
        const QDBusPendingReply<uint> id = bus.asyncCall(notify);
        return QTest::qWaitFor([&] { return id.isFinished(); }, kBusWait) && id.isValid()
                   ? id.value()
                   : 0;
    }
};

} // namespace

TEST_F(FreedesktopTest, AuthorizationIsGrantedWhenTheServiceExists)
{
    FakeNotificationService service({"actions", "body"});
    ASSERT_TRUE(service.registered());
    for (const auto& [name, granted] :
         {std::pair{service.serviceName(), true}, {service.serviceName() + ".absent", false}}) {
        FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(), name);
        UserNotificationCenter center(clock, presenter, path("notifications.json"));
        const auto answer = ovra::test::await(center.requestAuthorization());
        EXPECT_EQ(answer.granted, granted) << name.toStdString();
        EXPECT_EQ(answer.error.has_value(), !granted) << name.toStdString();
    }
}

// Outside text reaches a service that reads markup escaped, and one that does not unchanged.
TEST_F(FreedesktopTest, NotifyCarriesContentActionsAndReplacement)
{
    const QString subtitle = "Re: <b>Q3</b> & more";
    for (const auto& [capabilities, expectedBody] :
         {std::pair{QStringList{"actions", "body", "body-markup"},
                    QString("Re: &lt;b&gt;Q3&lt;/b&gt; &amp; more\nCall Bob")},
          {QStringList{"actions", "body"}, QString("Re: <b>Q3</b> & more\nCall Bob")}}) {
        FakeNotificationService service(capabilities);
        ASSERT_TRUE(service.registered());
        FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(),
                                                   service.serviceName());
        const auto center = std::make_unique<UserNotificationCenter>(
            clock, presenter, path(service.serviceName() + ".json"));
        center->setNotificationCategories(
            {{"CAT", {{"DONE", "Done", false, false}, {"DISMISS", "Dismiss", false, true}}}});
        UserNotificationRequest r =
            request("r1", UserNotificationTrigger::timeInterval(60, false), "Reminder");
        r.content.subtitle = subtitle;
        r.content.body = "Call Bob";
        r.content.categoryIdentifier = "CAT";
        deliver(*center, presenter, service, r);
        r.content.sound = false;
        deliver(*center, presenter, service, r);

        ASSERT_EQ(service.calls().size(), 2);
        const auto& first = service.calls().first();
        EXPECT_EQ(first.summary, "Reminder");
        EXPECT_EQ(first.body.toStdString(), expectedBody.toStdString());
        EXPECT_EQ(first.actions,
                  (QStringList{"default", "Open", "DONE", "Done", "DISMISS", "Dismiss"}));
        EXPECT_EQ(first.hints.value("sound-name"), "message-new-instant");
        EXPECT_EQ(first.replacesId, 0u);
        const auto& second = service.calls().last();
        EXPECT_EQ(second.replacesId, 101u) << "a shown notification of the same id is replaced";
        EXPECT_EQ(second.hints.value("suppress-sound"), true);

        // Only one with buttons of its own asks the desktop never to expire it: they are the
        // only way to act on it. Others keep the desktop's default.
        for (const auto& [category, expireTimeout] :
             {std::pair{QString("CAT"), 0}, {QString(), -1}, {QString("UNREGISTERED"), -1}}) {
            UserNotificationRequest other = request(
                "expiry-" + category, UserNotificationTrigger::timeInterval(60, false), "Other");
            other.content.categoryIdentifier = category;
            deliver(*center, presenter, service, other);
            EXPECT_EQ(service.calls().last().expireTimeout, expireTimeout)
                << category.toStdString();
        }
    }
}

TEST_F(FreedesktopTest, ActionReachesTheDelegateThroughTheService)
{
    FakeNotificationService service({"actions", "body"});
    FakeNotificationService impostor({"actions", "body"});
    ASSERT_TRUE(service.registered() && impostor.registered());
    FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(),
                                               service.serviceName());
    UserNotificationCenter center(clock, presenter, path("notifications.json"));
    RecordingDelegate delegate;
    center.setDelegate(&delegate);
    center.setNotificationCategories({{"CAT", {{"DONE", "Done", false, false}}}});
    UserNotificationRequest r = request("r1", daily(18, 0));
    r.content.categoryIdentifier = "CAT";
    r.content.userInfo = {{"reminderId", "r1"}, {"sourceType", "slack"}};
    deliver(center, presenter, service, r);
    const uint id = 101;

    // Ignored: another sender, another application's notification id.
    Q_EMIT impostor.ActionInvoked(id, "DONE");
    impostor.flush();
    Q_EMIT service.ActionInvoked(id + 50, "DONE");
    Q_EMIT service.ActionInvoked(id, "DONE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.responses.isEmpty(); }, kBusWait));
    ASSERT_EQ(delegate.responses.size(), 1);
    EXPECT_EQ(delegate.responses.first().notificationIdentifier, "r1");
    EXPECT_EQ(delegate.responses.first().actionIdentifier, "DONE");
    EXPECT_EQ(delegate.responses.first().content.userInfo, r.content.userInfo);

    QSignalSpy activations(&center, &UserNotificationCenter::activationRequested);
    Q_EMIT service.ActionInvoked(id, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.responses.size() == 2; }, kBusWait));
    EXPECT_EQ(delegate.responses.last().actionIdentifier,
              UserNotificationResponse::defaultActionIdentifier);
    EXPECT_EQ(activations.size(), 1);

    // A closed notification answers nothing more.
    Q_EMIT service.NotificationClosed(id, 2);
    Q_EMIT service.ActionInvoked(id, "DONE");
    deliver(center, presenter, service, request("r2", daily(19, 0)));
    Q_EMIT service.ActionInvoked(102, "default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.responses.size() == 3; }, kBusWait));
    EXPECT_EQ(delegate.responses.last().notificationIdentifier, "r2");
}

// Delivered notifications come off the desktop by id, also one whose Notify is unanswered when
// it is removed; one the user closed already is not asked about, one not removed stays.
TEST_F(FreedesktopTest, RemovedDeliveredNotificationsAreClosedOnTheDesktop)
{
    FakeNotificationService service({"actions", "body"});
    ASSERT_TRUE(service.registered());
    FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(),
                                               service.serviceName());
    UserNotificationCenter center(clock, presenter, path("notifications.json"));
    deliver(center, presenter, service, request("shown", daily(18, 0)));              // 101
    deliver(center, presenter, service, request("closed by the user", daily(19, 0))); // 102
    deliver(center, presenter, service, request("kept", daily(20, 0)));               // 103
    Q_EMIT service.NotificationClosed(102, 2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !presenter.shownIdentifiers().contains("closed by the user"); }, kBusWait));
    center.add(request("showing", daily(21, 0)));
    clock.setNow(*center.nextFireTime("showing"));
    center.deliverDueRequests();

    center.removeDeliveredNotifications({"shown", "closed by the user", "showing"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.closed().size() >= 2; }, kBusWait));
    EXPECT_EQ(service.closed(), (QList<uint>{101, 104}));
    EXPECT_EQ(presenter.shownIdentifiers(), QStringList{"kept"});
    ASSERT_EQ(center.deliveredNotifications().size(), 1);
    EXPECT_EQ(center.deliveredNotifications().first().identifier, "kept");
}

// A notification removed while the service is first asked what it reads is never sent: it would
// show on the desktop, sound and all, after its user signed out.
TEST_F(FreedesktopTest, ANotificationRemovedBeforeItsNotifyWentOutIsNeverSent)
{
    FakeNotificationService service({"actions", "body"});
    ASSERT_TRUE(service.registered());
    FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(),
                                               service.serviceName());
    UserNotificationCenter center(clock, presenter, path("notifications.json"));
    center.add(request("removed", daily(18, 0)));
    clock.setNow(*center.nextFireTime("removed"));
    center.deliverDueRequests();
    center.removeDeliveredNotifications({"removed"});

    // Notify calls reach the service in the order they were made.
    deliver(center, presenter, service, request("next", daily(19, 0)));
    EXPECT_EQ(service.calls().size(), 1);
}

// The desktop's service started afresh under its name, numbering from the start: the last
// instance's notifications went with it, so its ids are neither replaced nor closed at the new
// one, where they may be another program's.
TEST_F(FreedesktopTest, AServiceStartedAfreshIsNotAskedAboutTheLastOnesIds)
{
    const QString name =
        "org.ovra.test.Notifications.restarted" + QUuid::createUuid().toString(QUuid::Id128);
    auto service = std::make_unique<FakeNotificationService>(QStringList{"actions", "body"}, name);
    ASSERT_TRUE(service->registered());
    FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(), name);
    UserNotificationCenter center(clock, presenter, path("notifications.json"));
    deliver(center, presenter, *service, request("replaced", daily(18, 0))); // 101
    deliver(center, presenter, *service, request("closed", daily(19, 0)));   // 102

    service.reset();
    service = std::make_unique<FakeNotificationService>(QStringList{"actions", "body"}, name);
    ASSERT_TRUE(service->registered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.shownIdentifiers().isEmpty(); }, kBusWait));
    ASSERT_EQ(notifyAsAnotherProgram(QDBusConnection::sessionBus(), name), 101u);

    // The close, if any, goes out before the Notify that deliver() waits for.
    center.removeDeliveredNotifications({"closed"});
    deliver(center, presenter, *service, request("replaced", daily(20, 0)));
    EXPECT_EQ(service->calls().last().replacesId, 0u);
    EXPECT_EQ(service->closed(), QList<uint>{});
}

// Each login has a bus of its own, whose service may get the unique name the last login's had:
// an id the last login's service gave is not closed at this one's. This bus's own ids are.
TEST_F(FreedesktopTest, AnIdFromAnotherLoginsBusIsNotClosed)
{
    const QString name = "org.freedesktop.Notifications";
    const UserNotificationContent content{"Reminder", {}, "Body", true, {}, {}};
    const auto showOn = [&](FreedesktopNotificationPresenter& presenter, const QString& id) {
        QSignalSpy shown(&presenter, &NotificationPresenter::shown);
        presenter.present(id, content, {});
        return QTest::qWaitFor([&] { return !shown.isEmpty(); }, kBusWait)
                   ? shown.first().value(1).value<DesktopNotificationId>()
                   : DesktopNotificationId{};
    };
    DesktopNotificationId earlier;
    QString earlierOwner;
    {
        ovra::test::PrivateBus login;
        ASSERT_TRUE(login.start());
        FakeNotificationService service({"actions", "body"}, name, login.address);
        ASSERT_TRUE(service.registered());
        earlierOwner = service.uniqueName();
        const auto bus = QDBusConnection::connectToBus(login.address, "earlier login");
        FreedesktopNotificationPresenter presenter(bus, name);
        earlier = showOn(presenter, "r1");
        ASSERT_EQ(earlier.id, 101u);
    }
    QDBusConnection::disconnectFromBus("earlier login");

    ovra::test::PrivateBus login;
    ASSERT_TRUE(login.start());
    FakeNotificationService service({"actions", "body"}, name, login.address);
    ASSERT_TRUE(service.registered());
    ASSERT_EQ(service.uniqueName(), earlierOwner) << "each bus gives its names from the start";
    const auto bus = QDBusConnection::connectToBus(login.address, "this login");
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus("this login"); });
    ASSERT_EQ(notifyAsAnotherProgram(bus, name), 101u) << "the id the last login's reminder had";
    FreedesktopNotificationPresenter presenter(bus, name);
    const DesktopNotificationId own = showOn(presenter, "r2");
    ASSERT_EQ(own.id, 102u);

    // One connection's messages arrive in order: once the second close is in, the first is too.
    presenter.closeByDesktopId(earlier);
    presenter.closeByDesktopId(own);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.closed().contains(102); }, kBusWait));
    EXPECT_EQ(service.closed(), QList<uint>{102});
}

// A notification an earlier run showed, on a desktop that tells actions only to the program
// whose Notify showed it: taking it over replaces it in place, silently, at the instance that
// gave its id, and the user's action on it reaches this run's delegate.
TEST_F(FreedesktopTest, AnEarlierRunsNotificationIsTakenOverInPlace)
{
    FakeNotificationService service({"actions", "body"});
    ASSERT_TRUE(service.registered());
    service.setSignalsToSender(true);
    DesktopNotificationId earlier;
    {
        FreedesktopNotificationPresenter presenter(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "earlier run"),
            service.serviceName());
        QSignalSpy shown(&presenter, &NotificationPresenter::shown);
        presenter.present("r1", {"Reminder", {}, "Call Bob", true, {}, {}}, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kBusWait));
        earlier = shown.first().value(1).value<DesktopNotificationId>();
    }
    QDBusConnection::disconnectFromBus("earlier run");
    ASSERT_EQ(earlier.id, 101u);

    FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(),
                                               service.serviceName());
    UserNotificationCenter center(clock, presenter, path("notifications.json"));
    RecordingDelegate delegate;
    center.setDelegate(&delegate);
    center.setNotificationCategories({{"CAT", {{"DONE", "Done", false, false}}}});
    UserNotificationRequest r = request("r1", daily(18, 0), "Reminder");
    r.content.categoryIdentifier = "CAT";
    QSignalSpy shown(&center, &UserNotificationCenter::shown);
    center.takeOver(r, earlier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 1; }, kBusWait));
    EXPECT_EQ(shown.first().value(1).value<DesktopNotificationId>(), earlier);
    EXPECT_EQ(center.deliveredNotifications().size(), 1);
    ASSERT_EQ(service.calls().size(), 2);
    const auto& again = service.calls().last();
    EXPECT_EQ(again.replacesId, 101u);
    EXPECT_EQ(again.sender, QDBusConnection::sessionBus().baseService());
    EXPECT_EQ(again.hints.value("suppress-sound"), true);
    EXPECT_EQ(again.actions, (QStringList{"default", "Open", "DONE", "Done"}));

    service.invokeAction(101, "DONE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.responses.isEmpty(); }, kBusWait));
    EXPECT_EQ(delegate.responses.first().notificationIdentifier, "r1");
    EXPECT_EQ(delegate.responses.first().actionIdentifier, "DONE");
}

// The service instance that gave an earlier run's id is gone (another login's bus, or a
// service that stopped and started afresh under its name): its notifications went with it, so
// taking one over shows it anew, silently, at the instance that runs now, which names it from
// then on. Nothing is sent to the old instance's id at the new one, where it may be another
// program's.
TEST_F(FreedesktopTest, ANotificationWhoseServiceInstanceIsGoneIsShownAnewAtTheCurrentOne)
{
    for (const bool sameBus : {false, true}) {
        SCOPED_TRACE(sameBus ? "the instance stopped" : "another login's bus");
        const QString name =
            "org.ovra.test.Notifications.gone" + QUuid::createUuid().toString(QUuid::Id128);
        auto service =
            std::make_unique<FakeNotificationService>(QStringList{"actions", "body"}, name);
        ASSERT_TRUE(service->registered());
        FreedesktopNotificationPresenter presenter(QDBusConnection::sessionBus(), name);
        UserNotificationCenter center(clock, presenter, path(name + ".json"));
        UserNotificationRequest r = request("r1", daily(18, 0), "Reminder");
        DesktopNotificationId earlier;
        if (sameBus) {
            QSignalSpy shown(&center, &UserNotificationCenter::shown);
            deliver(center, presenter, *service, r);
            ASSERT_EQ(shown.size(), 1);
            earlier = shown.first().value(1).value<DesktopNotificationId>();
            service.reset();
            service =
                std::make_unique<FakeNotificationService>(QStringList{"actions", "body"}, name);
            ASSERT_TRUE(service->registered());
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return presenter.shownIdentifiers().isEmpty(); }, kBusWait));
        } else {
            earlier = {"another-bus " + service->uniqueName(), 107};
        }
        ASSERT_EQ(notifyAsAnotherProgram(QDBusConnection::sessionBus(), name), 101u);

        QSignalSpy shown(&center, &UserNotificationCenter::shown);
        center.takeOver(r, earlier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 1; }, kBusWait))
            << "not shown again";
        const auto now = shown.first().value(1).value<DesktopNotificationId>();
        EXPECT_EQ(now.id, 102u);
        EXPECT_TRUE(now.service.endsWith(" " + service->uniqueName())) << now.service.toStdString();
        ASSERT_EQ(service->calls().size(), 2);
        EXPECT_EQ(service->calls().last().replacesId, 0u);
        EXPECT_EQ(service->calls().last().hints.value("suppress-sound"), true);
        EXPECT_EQ(service->calls().last().summary, "Reminder");
        EXPECT_EQ(presenter.shownIdentifiers(), QStringList{"r1"});
    }
}

// A signed-out user's reminders are set aside: none fires meanwhile, and when the user is back
// the one that fell due is delivered late while a missed repetition is skipped, as at a start.
TEST_F(UserNotificationCenterTest, RequestsSetAsideWaitAndComeBackAsAtAStart)
{
    const QString reminder = QStringLiteral("REMINDER");
    const auto withCategory = [&](UserNotificationRequest r) {
        r.content.categoryIdentifier = reminder;
        return r;
    };
    const auto center = makeCenter();
    center->add(request("evening", daily(18, 0)));
    center->add(withCategory(
        request("once", UserNotificationTrigger::date(utcTime("2026-03-28T13:00:00Z")))));
    center->add(withCategory(request("daily reminder", daily(14, 0))));
    const QString aside = path("aside.json");

    center->setAside(reminder, aside);
    ASSERT_EQ(center->pendingNotificationRequests().size(), 1);
    EXPECT_EQ(center->pendingNotificationRequests().first().identifier, "evening");
    clock.setNow(utcTime("2026-03-28T18:00:00Z"));
    center->deliverDueRequests();
    ASSERT_EQ(presenter.presented().size(), 1);
    EXPECT_EQ(presenter.presented().first().identifier, "evening");

    // Set aside again while nothing of the category is pending: what waits stays.
    center->setAside(reminder, aside);
    center->bringBack(aside);
    EXPECT_FALSE(QFile::exists(aside));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.presented().size() == 2; }));
    EXPECT_EQ(presenter.presented().last().identifier, "once");
    EXPECT_EQ(center->pendingNotificationRequests().size(), 2);
    EXPECT_EQ(iso(center->nextFireTime("daily reminder")), iso(utcTime("2026-03-29T12:00:00Z")));
}
