// The Upcoming screen over a real view model, calendar manager and calendar folder: the empty
// state, day cards with their titles, rows with and without location and length, and the
// Open Calendar button; with light and dark screenshots.
#include "AppleCalendarManager.h"
#include "CalendarAppOpener.h"
#include "Clock.h"
#include "EventStore.h"
#include "NotificationCenter.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "TestEnv.h"
#include "UpcomingViewModel.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickView>
#include <atomic>

using namespace ovra;
using namespace ovra::test;

namespace {

const QTimeZone kNewYork{"America/New_York"};

QDateTime nyc(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 4, day), QTime(hour, minute), kNewYork);
}

QByteArray stamp(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8();
}

class UpcomingScreenTest : public TempEnv
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override
    {
        TempEnv::SetUp();
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("calendars/work"))));
        store.setAuthorizationStatus(EventStore::EntityType::Event,
                                     EventStore::AuthorizationStatus::FullAccess);
        // The manager was built before access was granted; it reads the status again, as the
        // app does when it comes to the front.
        calendars.checkAuthorizationStatus();
        ASSERT_TRUE(calendars.isConnected());
    }

    void write(const QString& uid, const QByteArray& lines)
    {
        QFile file(path(QStringLiteral("calendars/work/%1.ics").arg(uid)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ovra tests//EN\r\nBEGIN:VEVENT\r\n"
                   "UID:" +
                   uid.toUtf8() + "\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    void event(const QString& uid, const QString& title, const QDateTime& start, int minutes,
               const QString& location = {})
    {
        QByteArray lines = "SUMMARY:" + title.toUtf8() + "\r\nDTSTART:" + stamp(start) +
                           "\r\nDTEND:" + stamp(start.addSecs(minutes * 60)) + "\r\n";
        if (!location.isEmpty())
            lines += "LOCATION:" + location.toUtf8() + "\r\n";
        write(uid, lines);
    }

    void show()
    {
        vm = std::make_unique<UpcomingViewModel>(calendars, clock, calendarApp);
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(760, 640);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/UpcomingScreen.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !vm->isLoading() && !scene.shown(QStringLiteral("upcomingLoading")); },
            5000));
    }

    bool showsText(const QString& text) const { return scene.visibleTexts().contains(text); }

    ManualClock clock{nyc(14, 15), kNewYork};
    UserDefaults defaults{QStringLiteral(":memory:")};
    EventStore store{defaults, clock, {path(QStringLiteral("calendars"))}};
    NotificationCenter center;
    AppleCalendarManager calendars{store, defaults, clock, center};
    std::atomic<int> launched = 0;
    CalendarAppOpener calendarApp{[this] { return ++launched > 0; }};
    std::unique_ptr<UpcomingViewModel> vm;
    QQuickView view;
    QuickScene scene{view};
};

TEST_F(UpcomingScreenTest, NothingScheduledShowsTheEmptyStateOnly)
{
    event(QStringLiteral("past"), QStringLiteral("Earlier today"), nyc(14, 9), 30);
    show();
    EXPECT_TRUE(showsText(QStringLiteral("Upcoming")));
    EXPECT_TRUE(showsText(QStringLiteral("Next 48 hours")));
    EXPECT_TRUE(showsText(QStringLiteral("Nothing scheduled")));
    EXPECT_TRUE(showsText(QStringLiteral("No events in the next 48 hours")));
    EXPECT_FALSE(scene.shown(QStringLiteral("openCalendarButton")));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("upcoming-empty"));
}

TEST_F(UpcomingScreenTest, TodayAndTomorrowCardsWithTheirRows)
{
    event(QStringLiteral("standup"), QStringLiteral("Team standup"), nyc(14, 16), 15);
    event(QStringLiteral("review"), QStringLiteral("Design review with Priya"), nyc(14, 17), 90,
          QStringLiteral("Room 4, second floor"));
    event(QStringLiteral("long"),
          QStringLiteral("Quarterly planning with the whole product, design and engineering "
                         "group, including the partner teams from the Berlin office"),
          nyc(15, 10), 120, QString());
    write(QStringLiteral("offsite"),
          "SUMMARY:Offsite\r\nDTSTART;VALUE=DATE:20260415\r\nDTEND;VALUE=DATE:20260416\r\n");
    show();

    QStringList titles;
    for (QQuickItem* t : scene.items(QStringLiteral("upcomingDayTitle")))
        titles.append(t->property("text").toString());
    EXPECT_EQ(titles, (QStringList{"TODAY", "TOMORROW"}));
    EXPECT_EQ(scene.items(QStringLiteral("upcomingEvent")).size(), 4);
    EXPECT_TRUE(showsText(QStringLiteral("Room 4, second floor")));
    EXPECT_TRUE(showsText(QStringLiteral("90m")));
    EXPECT_TRUE(showsText(QStringLiteral("15m")));
    // The all-day event: start of the day, no length.
    EXPECT_TRUE(showsText(QStringLiteral("12:00 AM")));
    EXPECT_EQ(scene.items(QStringLiteral("durationBadge")).size(), 3);
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("upcoming-days"));

    scene.click(scene.items(QStringLiteral("openCalendarButton")).value(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return launched == 1; }, 5000));
}

} // namespace
