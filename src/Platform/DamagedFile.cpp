#include "DamagedFile.h"

#include "Log.h"

#include <QDateTime>
#include <QFile>

namespace ovra {

QString damagedName(const QString& base, const QString& stamp,
                    const std::function<bool(const QString&)>& taken)
{
    const QString first = base + QStringLiteral(".damaged-") + stamp;
    QString candidate = first;
    for (int n = 2; taken(candidate); ++n)
        candidate = first + QLatin1Char('-') + QString::number(n);
    return candidate;
}

QString damagedCopyPath(const QString& path)
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return damagedName(path, stamp,
                       [](const QString& candidate) { return QFile::exists(candidate); });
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
