#pragma once

// A user signed up on ovra-server with the onboarding's services over that session, and
// helpers that read what the back end holds for the user.

#include "Await.h"
#include "Clock.h"
#include "NotificationCenter.h"
#include "OnboardingService.h"
#include "OnboardingStateManager.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "SupabaseClient.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace ovra::test {

class OnboardingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        // The state manager reads the step once the user arrives; wait until it is idle.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isLoading(); }, 5000));
    }

    QJsonArray select(const QString& table, const QString& userColumn)
    {
        return await(user.client()
                         .from(table)
                         .select(QStringLiteral("*"))
                         .eq(userColumn, user.id())
                         .execute());
    }

    /// The user's `users` row.
    QJsonObject profile()
    {
        const QJsonArray rows = select(QStringLiteral("users"), QStringLiteral("id"));
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    /// The stored answers by question key.
    QMap<QString, QJsonObject> answers()
    {
        QMap<QString, QJsonObject> out;
        for (const QJsonValue& row :
             select(QStringLiteral("onboarding_responses"), QStringLiteral("user_id")))
            out.insert(row[QStringLiteral("question_key")].toString(), row.toObject());
        return out;
    }

    /// The names posted on the centre, in order.
    QStringList posted() const
    {
        QStringList out;
        for (const QList<QVariant>& args : postedSpy)
            out.append(args.at(0).toString());
        return out;
    }

    ServerFixture server;
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)};
    SignedInUser user{server, QStringLiteral("newcomer@example.com")};
    UserDefaults defaults{QStringLiteral(":memory:")};
    OnboardingService service{*user.manager, defaults, clock};
    OnboardingStateManager states{*user.manager, clock};
    NotificationCenter center;
    QSignalSpy postedSpy{&center, &NotificationCenter::posted};
};

} // namespace ovra::test
