#include "NotificationCenter.h"

namespace ovra {

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, const QVariant& payload)
{
    Q_EMIT posted(name, payload);
}

} // namespace ovra
