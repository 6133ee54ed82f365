#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <mutex>
#include <sys/stat.h>

namespace ovra::AppPaths {
namespace {

std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& rootOverride()
{
    static QString root;
    return root;
}

// Locations are built from the generic ones so they do not depend on the application name a
// test executable happens to carry.
enum class Access
{
    OwnerOnly,
    Default,
};

QString ensure(QStandardPaths::StandardLocation location, const QString& testFolder,
               Access access = Access::OwnerOnly)
{
    QString path;
    {
        std::lock_guard lock(overrideMutex());
        if (!rootOverride().isEmpty())
            path = rootOverride() + QLatin1Char('/') + testFolder;
    }
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(location) + QStringLiteral("/Ovra");
    if (QDir(path).exists())
        return path;
    QDir().mkpath(path);
    // Stores, caches and secrets live here: nobody else on the machine reads them.
    if (access == Access::OwnerOnly)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

QString dataDir()
{
    return ensure(QStandardPaths::GenericDataLocation, QStringLiteral("data"));
}

QString configDir()
{
    return ensure(QStandardPaths::GenericConfigLocation, QStringLiteral("config"));
}

QString documentsDir()
{
    return ensure(QStandardPaths::DocumentsLocation, QStringLiteral("documents"), Access::Default);
}

QString cacheDir()
{
    return ensure(QStandardPaths::GenericCacheLocation, QStringLiteral("cache"));
}

QString dataFile(const QString& name)
{
    return dataDir() + QLatin1Char('/') + name;
}

void secureFolders()
{
    ::umask(S_IRWXG | S_IRWXO);
    for (const QString& folder : {dataDir(), configDir(), cacheDir()})
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void setRootOverride(const QString& root)
{
    std::lock_guard lock(overrideMutex());
    rootOverride() = root;
}

} // namespace ovra::AppPaths
