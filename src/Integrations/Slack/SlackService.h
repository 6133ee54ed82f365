#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// Slack as the app knows it: its workspaces' mentions and direct messages as items. The app
/// builds it into its own graph, since its store lives in the secret store for the app's life.
class SlackService
{
public:
    static ServiceDescriptor descriptor();
};

} // namespace ovra
