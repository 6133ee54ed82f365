#pragma once

#include "LinearOrganization.h"
#include "ServiceEngineSources.h"

namespace ovra {

class Clock;
class LinearAuthManager;
class UserDefaults;

/// The Linear organizations and sources as the engine's Linear step sees them, named in health
/// keys by Linear's organization id.
class LinearEngineSources : public ServiceEngineSources<LinearOrganization>
{
public:
    LinearEngineSources(LinearAuthManager& auth, UserDefaults& defaults, const Clock& clock);
};

} // namespace ovra
