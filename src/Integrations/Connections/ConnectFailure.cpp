#include "ConnectFailure.h"

#include "ErrorText.h"
#include "OAuthError.h"

namespace ovra {

std::optional<ConnectFailure> ConnectFailure::of(const std::exception& error,
                                                 const QString& function)
{
    const auto* oauth = dynamic_cast<const OAuthError*>(&error);
    if (oauth && oauth->errorCase() == OAuthError::Case::userCancelled)
        return std::nullopt;
    if (oauth && oauth->errorCase() == OAuthError::Case::tokenExchangeFailed &&
        oauth->errorKind() == ErrorKind::Invalid) {
        // ovra-server and the hosted functions name a service's client alike
        // (see the README's "Connecting services through the local back end").
        const QString service = function.section(QLatin1Char('-'), 0, 0).toUpper();
        return ConnectFailure{true, QStringLiteral("OVRA_SERVER_%1_CLIENT_ID").arg(service)};
    }
    return ConnectFailure{false, oauth ? oauth->errorDescription() : errorDescription(error)};
}

QString ConnectFailure::sentence(const QString& serviceName) const
{
    if (notOffered) {
        return QStringLiteral("%1 is not available on this back end: an administrator offers it "
                              "by setting %2 on the server.")
            .arg(serviceName, reason);
    }
    QString why = reason.trimmed();
    if (why.isEmpty())
        why = QStringLiteral("Unknown error");
    if (!why.endsWith(QLatin1Char('.')) && !why.endsWith(QLatin1Char('!')) &&
        !why.endsWith(QLatin1Char('?')))
        why += QLatin1Char('.');
    return QStringLiteral("Could not connect %1. %2").arg(serviceName, why);
}

} // namespace ovra
