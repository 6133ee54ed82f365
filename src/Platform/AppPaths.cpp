#include "AppPaths.h"

#include <QDir>
#include <QStandardPaths>
#include <mutex>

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
QString ensure(QStandardPaths::StandardLocation location, const QString& testFolder)
{
    QString path;
    {
        std::lock_guard lock(overrideMutex());
        if (!rootOverride().isEmpty())
            path = rootOverride() + QLatin1Char('/') + testFolder;
    }
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(location) + QStringLiteral("/Ovra");
    QDir().mkpath(path);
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
    return ensure(QStandardPaths::DocumentsLocation, QStringLiteral("documents"));
}

QString cacheDir()
{
    return ensure(QStandardPaths::GenericCacheLocation, QStringLiteral("cache"));
}

QString dataFile(const QString& name)
{
    return dataDir() + QLatin1Char('/') + name;
}

void setRootOverride(const QString& root)
{
    std::lock_guard lock(overrideMutex());
    rootOverride() = root;
}

} // namespace ovra::AppPaths
