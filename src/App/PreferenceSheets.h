#pragma once

namespace ovra {

class NotificationCenter;
class NotionWorkspaceSettingsManager;
class SettingsScreenModel;
class TodoistAccountSettingsManager;

/// The stores behind the providers' preference sheets in the accounts list.
struct PreferenceSheets
{
    NotionWorkspaceSettingsManager& notion;
    TodoistAccountSettingsManager& todoist;
    NotificationCenter& center;

    /// Gives the Notion and Todoist rows of `model` their preference sheets.
    void addTo(SettingsScreenModel& model) const;
};

} // namespace ovra
