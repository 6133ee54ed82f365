#include "IMAPService.h"

namespace ovra {

ServiceDescriptor IMAPService::descriptor()
{
    ServiceDescriptor d;
    d.id = QStringLiteral("imap");
    d.name = QStringLiteral("Email (IMAP)");
    d.icon = QStringLiteral("envelope.badge");
    d.signalSources = {SignalSource::imap};
    d.changeEvents = {QStringLiteral("imapAccountsDidChange")};
    d.wizardEvent = QStringLiteral("imapFlowStarted");
    d.manager = &AccountManagers::imap;
    d.tile = 0;
    d.groupTitle = QStringLiteral("Email Accounts (IMAP)");
    d.look = {QStringLiteral("envelope.badge"), QStringLiteral("teal"), {}};
    return d;
}

} // namespace ovra
