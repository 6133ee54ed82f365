#include "PreferenceSheets.h"

#include "NotionService.h"
#include "NotionWorkspaceSettingsViewModel.h"
#include "SettingsScreenModel.h"
#include "TodoistAccountSettingsViewModel.h"
#include "TodoistService.h"

namespace ovra {

void PreferenceSheets::addTo(SettingsScreenModel& model) const
{
    using Action = SettingsScreenModel::PreferenceSheet::Action;
    model.setPreferenceSheet(
        NotionService::descriptor().id,
        {QStringLiteral("NotionWorkspaceSettingsView.qml"),
         [store = &notion, center = &center](const QString& accountId, const QString& name,
                                             Action dismiss, Action disconnect) -> QObject* {
             return NotionWorkspaceSettingsViewModel::forAccount(
                 accountId, name, *store, *center, std::move(dismiss), std::move(disconnect));
         }});
    model.setPreferenceSheet(
        TodoistService::descriptor().id,
        {QStringLiteral("TodoistAccountSettingsView.qml"),
         [store = &todoist, center = &center](const QString& accountId, const QString& name,
                                              Action dismiss, Action disconnect) -> QObject* {
             return TodoistAccountSettingsViewModel::forAccount(
                 accountId, name, *store, *center, std::move(dismiss), std::move(disconnect));
         }});
}

} // namespace ovra
