#pragma once

// The notes services over fakes: a settings store in a temporary file (which a test can make
// refuse writes) and an in-memory ledger, a frozen clock in Berlin, and a notification centre
// over a recording presenter (or another one a test hands in), with its router as the
// application wires it.
#include "Await.h"
#include "Clock.h"
#include "DecisionLedger.h"
#include "NotificationCenter.h"
#include "NotificationRouter.h"
#include "PersistenceController.h"
#include "RecordingNotificationPresenter.h"
#include "ReminderNotificationService.h"
#include "ReminderParser.h"
#include "ReminderService.h"
#include "ReminderStore.h"
#include "Signal.h"
#include "Sqlite.h"
#include "TestEnv.h"
#include "UserDefaults.h"
#include "UserNotificationCenter.h"

#include <QTimeZone>
#include <memory>

namespace ovra::test {

class NotesFixture : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        ledger.loadCache();
    }

    /// Builds the notification side over `presenter` (the recording one by default).
    void start(NotificationPresenter* presenter = nullptr)
    {
        stop();
        center = std::make_unique<UserNotificationCenter>(clock, presenter ? *presenter : recorder,
                                                          path("notifications.json"));
        router = std::make_unique<NotificationRouter>(*center, events);
        notifications = std::make_unique<ReminderNotificationService>(*center, store, clock);
        reminderService =
            std::make_unique<ReminderService>(parser, store, *notifications, ledger, clock);
        router->setReminderHandler([this](const QString& action, const QString& id) {
            notifications->handleActionIdentifier(action, id);
        });
    }

    /// Ends the notification side, as when the app quits.
    void stop()
    {
        reminderService.reset();
        notifications.reset();
        router.reset();
        center.reset();
    }

    void TearDown() override
    {
        stop();
        TempEnv::TearDown();
    }

    bool authorize() { return await(notifications->requestAuthorization()); }

    /// Every later write of the settings store fails, as on a full disk.
    void refuseWrites()
    {
        SqliteDatabase(path(QStringLiteral("defaults.sqlite")))
            .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON defaults BEGIN SELECT "
                                 "RAISE(ABORT, 'database or disk is full'); END"));
    }
    void allowWrites()
    {
        SqliteDatabase(path(QStringLiteral("defaults.sqlite")))
            .exec(QStringLiteral("DROP TRIGGER refuse"));
    }

    static QDateTime berlin(int day, int hour, int minute = 0, int second = 0)
    {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second),
                         QTimeZone("Europe/Berlin"));
    }

    /// A Today item with its real key.
    static Signal item(const QString& title = QStringLiteral("Quarterly numbers"))
    {
        Signal s;
        s.key = {SignalSource::gmail, QStringLiteral("8E0C1F52-0000-4000-8000-000000000001"),
                 QStringLiteral("msg-1"), std::nullopt};
        s.source = SignalSource::gmail;
        s.title = title;
        s.snippet = QStringLiteral("Numbers attached");
        s.url = QUrl(QStringLiteral("https://mail.example.com/msg-1"));
        return s;
    }

    ManualClock clock{berlin(15, 10, 20, 30), QTimeZone("Europe/Berlin")};
    UserDefaults defaults{path(QStringLiteral("defaults.sqlite"))};
    PersistenceController persistence{QStringLiteral(":memory:")};
    DecisionLedger ledger{persistence, clock};
    NotificationCenter events;
    RecordingNotificationPresenter recorder;
    ReminderStore store{defaults, clock};
    ReminderParser parser{clock};
    std::unique_ptr<UserNotificationCenter> center;
    std::unique_ptr<NotificationRouter> router;
    std::unique_ptr<ReminderNotificationService> notifications;
    std::unique_ptr<ReminderService> reminderService;
    ReminderService* reminders() { return reminderService.get(); }
};

} // namespace ovra::test
