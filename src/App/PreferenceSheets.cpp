#include "PreferenceSheets.h"

#include "NotionService.h"
#include "NotionWorkspaceSettingsViewModel.h"
#include "SettingsScreenModel.h"
#include "TodoistAccountSettingsViewModel.h"
#include "TodoistService.h"

namespace ovra {
namespace {

using Sheet = SettingsScreenModel::PreferenceSheet;

/// A sheet whose view model `ViewModel::forAccount` makes over `store`.
template <typename ViewModel, typename Store>
Sheet sheetOf(QString view, Store& store, NotificationCenter& center)
{
    return {std::move(view),
            [store = &store, center = &center](const QString& accountId, const QString& name,
                                               Sheet::Action dismiss,
                                               Sheet::Action disconnect) -> QObject* {
                return ViewModel::forAccount(accountId, name, *store, *center, std::move(dismiss),
                                             std::move(disconnect));
            }};
}

} // namespace

void PreferenceSheets::addTo(SettingsScreenModel& model) const
{
    model.setPreferenceSheet(
        NotionService::descriptor().id,
        sheetOf<NotionWorkspaceSettingsViewModel>(QStringLiteral("NotionWorkspaceSettingsView.qml"),
                                                  notion, center));
    model.setPreferenceSheet(
        TodoistService::descriptor().id,
        sheetOf<TodoistAccountSettingsViewModel>(QStringLiteral("TodoistAccountSettingsView.qml"),
                                                 todoist, center));
}

} // namespace ovra
