// The desktop's calendar application is found the freedesktop way (its mimeapps.list default
// for text/calendar and the application's desktop entry) and started without a file.
#include "Await.h"
#include "CalendarAppOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The folders are read once per process, so they are set before the first lookup.
TEST(CalendarAppOpener, StartsTheDefaultCalendarHandler)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString marker = home.filePath(QStringLiteral("started"));
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("data/applications/mycal.desktop")),
                          "[Desktop Entry]\nType=Application\nName=My Calendar\n"
                          "MimeType=text/calendar;\nExec=touch " +
                              QFile::encodeName(marker) + "\n"));
    // Declares the type too, but is not the user's choice.
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("data/applications/other.desktop")),
                          "[Desktop Entry]\nType=Application\nName=Other\n"
                          "MimeType=text/calendar;\nExec=touch " +
                              QFile::encodeName(marker) + "-other\n"));
    ASSERT_TRUE(writeFile(home.filePath(QStringLiteral("config/mimeapps.list")),
                          "[Default Applications]\ntext/calendar=mycal.desktop\n"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    qunsetenv("XDG_CURRENT_DESKTOP");

    CalendarAppOpener opener;
    EXPECT_TRUE(test::await(opener.openAndWait()));

    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
    EXPECT_FALSE(QFile::exists(marker + QStringLiteral("-other")));
}

} // namespace
