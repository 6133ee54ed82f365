#pragma once

namespace ovra {

class AccountProviderManager;

/// The managers behind the accounts list, one slot per provider family; a null one is a
/// provider whose integration is not there yet: it is offered but lists nothing and connects
/// nothing. A service's descriptor names its slot.
struct AccountManagers
{
    AccountProviderManager* google = nullptr;
    AccountProviderManager* slack = nullptr;
    AccountProviderManager* notion = nullptr;
    AccountProviderManager* linear = nullptr;
    /// Serves both Outlook and Teams.
    AccountProviderManager* microsoft = nullptr;
    AccountProviderManager* imap = nullptr;
    AccountProviderManager* appleReminders = nullptr;
    AccountProviderManager* appleCalendar = nullptr;
    AccountProviderManager* todoist = nullptr;
    AccountProviderManager* ticktick = nullptr;
};

} // namespace ovra
