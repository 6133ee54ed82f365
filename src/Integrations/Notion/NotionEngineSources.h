#pragma once

#include "NotionWorkspace.h"
#include "ServiceEngineSources.h"

namespace ovra {

class Clock;
class NotionAuthManager;
class UserDefaults;

/// The Notion workspaces and sources as the engine's Notion step sees them, named in health
/// keys by Notion's workspace id.
class NotionEngineSources : public ServiceEngineSources<NotionWorkspace>
{
public:
    NotionEngineSources(NotionAuthManager& auth, UserDefaults& defaults, const Clock& clock);
};

} // namespace ovra
