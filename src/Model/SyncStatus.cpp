#include "SyncStatus.h"

namespace ovra {

QString SyncStatus::description() const
{
    switch (m_kind) {
    case Kind::ok:
        return QStringLiteral("OK");
    case Kind::needsReauth:
        return QStringLiteral("Needs Reauthorization");
    case Kind::disabled:
        return QStringLiteral("Disabled");
    case Kind::syncing:
        return QStringLiteral("Syncing...");
    case Kind::neverSynced:
        return QStringLiteral("Never Synced");
    case Kind::error:
        return QStringLiteral("Error: ") + m_message;
    }
    Q_UNREACHABLE();
}

QString SyncStatus::debugText() const
{
    switch (m_kind) {
    case Kind::ok:
        return QStringLiteral("ok");
    case Kind::needsReauth:
        return QStringLiteral("needsReauth");
    case Kind::disabled:
        return QStringLiteral("disabled");
    case Kind::syncing:
        return QStringLiteral("syncing");
    case Kind::neverSynced:
        return QStringLiteral("neverSynced");
    case Kind::error:
        return QStringLiteral("error(\"%1\")").arg(m_message);
    }
    Q_UNREACHABLE();
}

} // namespace ovra
