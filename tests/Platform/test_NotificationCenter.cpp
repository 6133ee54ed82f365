#include "NotificationCenter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using ovra::NotificationCenter;

TEST(NotificationCenter, DeliversNameAndPayloadToEveryListener)
{
    NotificationCenter center;
    QSignalSpy first(&center, &NotificationCenter::posted);
    QSignalSpy second(&center, &NotificationCenter::posted);
    center.post(QStringLiteral("googleAuthDidConnect"), QStringLiteral("a@example.com"));
    center.post(QStringLiteral("onboardingCompleted"));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(second.size(), 2);
    EXPECT_EQ(first.at(0).at(0).toString(), QStringLiteral("googleAuthDidConnect"));
    EXPECT_EQ(first.at(0).at(1).toString(), QStringLiteral("a@example.com"));
    EXPECT_FALSE(first.at(1).at(1).isValid());
}
