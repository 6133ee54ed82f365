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

std::optional<GoogleAccountStatus> googleAccountStatusFromRaw(const QString& raw)
{
    for (GoogleAccountStatus status :
         {GoogleAccountStatus::ok, GoogleAccountStatus::needsReauth, GoogleAccountStatus::error}) {
        if (rawValue(status) == raw)
            return status;
    }
    return std::nullopt;
}

} // namespace ovra
