// The desktop's calendar application is found the freedesktop way (its mimeapps.list default
// for text/calendar and the application's desktop entry) and started without a file.
#include "Await.h"
#include "CalendarAppOpener.h"
#include "DesktopFolders.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

TEST(CalendarAppOpener, StartsTheDefaultCalendarHandler)
{
    const test::DesktopFolders desktop;
    ASSERT_TRUE(desktop.isValid());
    const QString marker = desktop.filePath(QStringLiteral("started"));
    ASSERT_TRUE(desktop.addApplication(QStringLiteral("mycal"), "text/calendar",
                                       "touch " + QFile::encodeName(marker)));
    // Declares the type too, but is not the user's choice.
    ASSERT_TRUE(desktop.addApplication(QStringLiteral("other"), "text/calendar",
                                       "touch " + QFile::encodeName(marker) + "-other"));
    ASSERT_TRUE(desktop.setDefault("text/calendar", QStringLiteral("mycal")));
    desktop.use();

    CalendarAppOpener opener;
    EXPECT_TRUE(test::await(opener.openAndWait()));

    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
    EXPECT_FALSE(QFile::exists(marker + QStringLiteral("-other")));
}

} // namespace
