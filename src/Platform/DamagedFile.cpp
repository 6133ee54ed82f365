#include "DamagedFile.h"

#include "Log.h"

#include <QDateTime>
#include <QFile>

namespace ovra {

QString damagedCopyPath(const QString& path)
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(candidate); ++n)
        candidate =
            path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    return candidate;
}

std::optional<QString> moveDamagedFileAside(const QString& path, const QString& component)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    const QString aside = damagedCopyPath(path);
    if (!file.rename(aside)) {
        log::error(component,
                   QStringLiteral("Failed to move damaged file aside: %1").arg(file.errorString()));
        return std::nullopt;
    }
    log::error(component, QStringLiteral("Damaged file kept at %1").arg(aside));
    return aside;
}

} // namespace ovra
