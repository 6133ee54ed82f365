#include "GoogleService.h"

namespace ovra {

ServiceDescriptor GoogleService::descriptor()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("google");
    d.name = QStringLiteral("Google Calendar");
    d.icon = QStringLiteral("calendar");
    d.signalSources = {SignalSource::calendar, SignalSource::gmail};
    d.changeEvents = {QStringLiteral("accountDidAdd"), QStringLiteral("accountDidRemove")};
    d.rows = ServiceRows::perAccountWithStatus;
    // Added at sign-in, not in the connect step.
    d.offered = false;
    d.manager = &AccountManagers::google;
    d.groupTitle = QStringLiteral("Google Accounts");
    d.look = {QStringLiteral("envelope.fill"), QStringLiteral("red"), {}};
    return d;
}

} // namespace ovra
