#include "AppPaths.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

using namespace ovra;

namespace {

using AppPathsTest = test::TempEnv;

} // namespace

TEST_F(AppPathsTest, OverrideGivesEachFolderItsOwnPlaceUnderTheRoot)
{
    const QStringList folders = {AppPaths::dataDir(), AppPaths::configDir(),
                                 AppPaths::documentsDir(), AppPaths::cacheDir()};
    EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()).size(), 4);
    for (const QString& folder : folders) {
        EXPECT_TRUE(folder.startsWith(root() + QLatin1Char('/'))) << folder.toStdString();
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    }
    EXPECT_EQ(AppPaths::dataFile(QStringLiteral("Ovra.sqlite")),
              AppPaths::dataDir() + QStringLiteral("/Ovra.sqlite"));
}

TEST_F(AppPathsTest, OnlyTheOwnerMayEnterTheFoldersOfStoresAndSecrets)
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& folder :
         {AppPaths::dataDir(), AppPaths::configDir(), AppPaths::cacheDir()}) {
        const QFile::Permissions granted =
            QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        EXPECT_EQ(granted, ownerOnly) << folder.toStdString();
    }
}

TEST_F(AppPathsTest, EveryStartTakesTheFoldersBackAndNewFilesAreTheOwnersAlone)
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions open =
        ownerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QStringList folders{AppPaths::dataDir(), AppPaths::configDir(), AppPaths::cacheDir()};
    for (const QString& folder : folders)
        ASSERT_TRUE(QFile::setPermissions(folder, open));

    AppPaths::secureFolders();

    const auto granted = [](const QString& path) {
        return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    for (const QString& folder : folders)
        EXPECT_EQ(granted(folder), ownerOnly) << folder.toStdString();
    QFile file(AppPaths::dataFile(QStringLiteral("new.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(granted(file.fileName()), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(AppPathsTest, FoldersAreCreatedAgainOnUse)
{
    const QString data = AppPaths::dataDir();
    ASSERT_TRUE(QDir(data).removeRecursively());
    const QString file = AppPaths::dataFile(QStringLiteral("sender_graph.json"));
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_TRUE(file.startsWith(data));
}

TEST_F(AppPathsTest, StandardLocationsAreNamedAfterTheApplication)
{
    AppPaths::setRootOverride({});
    // The test main enables QStandardPaths' test mode, so these are throwaway folders.
    const std::pair<QString, QStandardPaths::StandardLocation> cases[] = {
        {AppPaths::dataDir(), QStandardPaths::GenericDataLocation},
        {AppPaths::configDir(), QStandardPaths::GenericConfigLocation},
        {AppPaths::cacheDir(), QStandardPaths::GenericCacheLocation},
    };
    for (const auto& [folder, location] : cases) {
        EXPECT_EQ(folder, QStandardPaths::writableLocation(location) + QStringLiteral("/Ovra"));
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    }
}
