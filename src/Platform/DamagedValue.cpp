#include "DamagedValue.h"

#include "DamagedFile.h"
#include "Log.h"
#include "UserDefaults.h"

namespace ovra {

bool keepDamagedValueAside(UserDefaults& defaults, const QString& key, const QByteArray& data,
                           const QDateTime& now, const QString& component)
{
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString aside = damagedName(
        key, stamp, [&](const QString& candidate) { return defaults.contains(candidate); });
    if (!defaults.tryTransaction(component, [&] { defaults.setData(aside, data); }))
        return false;
    log::warning(component, QStringLiteral("Unreadable records in %1 kept as %2").arg(key, aside));
    return true;
}

} // namespace ovra
