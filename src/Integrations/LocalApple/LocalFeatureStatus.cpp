#include "LocalFeatureStatus.h"

namespace ovra {

QString LocalFeatureStatus::name() const
{
    switch (m_kind) {
    case Kind::error:
        return QStringLiteral("error");
    case Kind::disabled:
        return QStringLiteral("disabled");
    case Kind::pendingConsent:
        return QStringLiteral("pendingConsent");
    case Kind::noAccess:
        return QStringLiteral("noAccess");
    case Kind::schemaChanged:
        return QStringLiteral("schemaChanged");
    case Kind::ready:
        return QStringLiteral("ready");
    case Kind::syncing:
        return QStringLiteral("syncing");
    }
    return {};
}

} // namespace ovra
