#include "NotificationCenter.h"

namespace ovra {

void NotificationCenter::post(const QString& name, const QVariant& payload)
{
    Q_EMIT posted(name, payload);
}

} // namespace ovra
