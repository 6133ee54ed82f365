#include "DamagedValue.h"

#include "Log.h"
#include "UserDefaults.h"

namespace ovra {

void keepDamagedValueAside(UserDefaults& defaults, const QString& key, const QByteArray& data,
                           const QDateTime& now, const QString& component)
{
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = key + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; defaults.contains(aside); ++n)
        aside = key + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (defaults.tryTransaction(component, [&] { defaults.setData(aside, data); }))
        log::warning(component,
                     QStringLiteral("Unreadable records in %1 kept as %2").arg(key, aside));
}

} // namespace ovra
