#include "IMAPSecurity.h"

namespace ovra {

QString rawValue(IMAPSecurity security)
{
    switch (security) {
    case IMAPSecurity::ssl:
        return QStringLiteral("ssl");
    case IMAPSecurity::tls:
        return QStringLiteral("tls");
    case IMAPSecurity::none:
        return QStringLiteral("none");
    }
    return {};
}

std::optional<IMAPSecurity> imapSecurityFromRaw(const QString& raw)
{
    for (IMAPSecurity s : allIMAPSecurities()) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

QList<IMAPSecurity> allIMAPSecurities()
{
    return {IMAPSecurity::ssl, IMAPSecurity::tls, IMAPSecurity::none};
}

} // namespace ovra
