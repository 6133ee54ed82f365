#include "NotionEngineSources.h"

#include "NotionAuthManager.h"
#include "NotionSource.h"

namespace ovra {

NotionEngineSources::NotionEngineSources(NotionAuthManager& auth, UserDefaults& defaults,
                                         const Clock& clock)
    : ServiceEngineSources(
          auth.connections(), [&auth] { return auth.workspaces(); },
          [](const NotionWorkspace& workspace) {
              SourceAccount entry;
              entry.id = workspace.notionWorkspaceId;
              entry.name = workspace.notionWorkspaceName;
              return entry;
          },
          [&auth, &defaults, &clock](const NotionWorkspace& workspace) {
              return std::make_shared<NotionSource>(workspace, auth, defaults, clock);
          })
{}

} // namespace ovra
