#pragma once

#include "ServiceEngineSources.h"
#include "TickTickAccount.h"

namespace ovra {

class Clock;
class TickTickAuthManager;
class UserDefaults;

/// The TickTick accounts and sources as the engine's TickTick step sees them, named in health
/// keys by TickTick's user id.
class TickTickEngineSources : public ServiceEngineSources<TickTickAccount>
{
public:
    TickTickEngineSources(TickTickAuthManager& auth, UserDefaults& defaults, const Clock& clock);
};

} // namespace ovra
