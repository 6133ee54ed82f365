#pragma once

#include "Await.h"
#include "Clock.h"
#include "EventStore.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Signal.h"
#include "SignalSourceError.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace ovra::test {

/// A copy of the fixture calendars ("work": events, "home": tasks) in a temp folder, a store
/// over it with both consents granted, and a clock at 18:00 New York time on 2026-03-10.
class LocalAppleFixture : public TempEnv
{
protected:
    static inline const QTimeZone kNewYork{"America/New_York"};

    static QDateTime ny(int y, int mo, int d, int h = 0, int mi = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), kNewYork);
    }

    // Granted before the members that derived fixtures build from the store.
    LocalAppleFixture() { grant(EventStore::AuthorizationStatus::FullAccess); }

    void SetUp() override
    {
        TempEnv::SetUp();
        const QString from = QStringLiteral(OVRA_TEST_SOURCE_DIR "/LocalApple/fixtures/calendars");
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target =
                calendarsDir() + QDir(from).relativeFilePath(source).prepend(u'/');
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(source, target));
        }
        store.setOwnAddresses({QStringLiteral("me@example.org")});
        log::setCaptureHook([this](const QString& line) { logLines.append(line); });
    }

    void TearDown() override
    {
        log::setCaptureHook(nullptr);
        TempEnv::TearDown();
    }

    void grant(EventStore::AuthorizationStatus status)
    {
        store.setAuthorizationStatus(EventStore::EntityType::Event, status);
        store.setAuthorizationStatus(EventStore::EntityType::Reminder, status);
    }

    QString calendarsDir() const { return path(QStringLiteral("calendars")); }

    QByteArray readFile(const QString& relative) const
    {
        QFile file(calendarsDir() + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// Names of the notifications posted since the fixture started.
    QStringList posted;
    QStringList logLines;
    UserDefaults defaults{QStringLiteral(":memory:")};
    ManualClock clock{ny(2026, 3, 10, 18), kNewYork};
    EventStore store{defaults, clock, {path(QStringLiteral("calendars"))}};
    NotificationCenter center;
    QMetaObject::Connection recorder =
        QObject::connect(&center, &NotificationCenter::posted,
                         [this](const QString& name, const QVariant&) { posted.append(name); });
};

} // namespace ovra::test
