#include "IMAPAccountStatus.h"

namespace ovra {

QString rawValue(IMAPAccountStatus status)
{
    switch (status) {
    case IMAPAccountStatus::ok:
        return QStringLiteral("ok");
    case IMAPAccountStatus::needsReauth:
        return QStringLiteral("needs_reauth");
    case IMAPAccountStatus::error:
        return QStringLiteral("error");
    case IMAPAccountStatus::disabled:
        return QStringLiteral("disabled");
    }
    return {};
}

std::optional<IMAPAccountStatus> imapAccountStatusFromRaw(const QString& raw)
{
    for (auto s : {IMAPAccountStatus::ok, IMAPAccountStatus::needsReauth, IMAPAccountStatus::error,
                   IMAPAccountStatus::disabled}) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

} // namespace ovra
