#include "GoogleAccountStatus.h"

namespace ovra {

QString rawValue(GoogleAccountStatus status)
{
    switch (status) {
    case GoogleAccountStatus::ok:
        return QStringLiteral("ok");
    case GoogleAccountStatus::needsReauth:
        return QStringLiteral("needsReauth");
    case GoogleAccountStatus::error:
        return QStringLiteral("error");
    }
    return {};
}

} // namespace ovra
