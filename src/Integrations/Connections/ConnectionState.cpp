#include "ConnectionState.h"

namespace ovra {

QString ConnectionState::debugText() const
{
    switch (kind) {
    case Kind::disconnected:
        return QStringLiteral("disconnected");
    case Kind::connecting:
        return QStringLiteral("connecting");
    case Kind::connected:
        return QStringLiteral("connected(%1)").arg(count);
    case Kind::error:
        return QStringLiteral("error(%1)").arg(message);
    }
    return {};
}

} // namespace ovra
