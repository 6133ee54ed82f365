#pragma once

#include "MicrosoftAccount.h"
#include "ServiceEngineSources.h"

#include <QUrl>

namespace ovra {

class Clock;
class HttpClient;
class MicrosoftAuthManager;
class UserDefaults;

/// The Microsoft accounts and sources as the engine's Microsoft step sees them, named in health
/// keys by the Microsoft user id.
class MicrosoftEngineSources : public ServiceEngineSources<MicrosoftAccount>
{
public:
    MicrosoftEngineSources(MicrosoftAuthManager& auth, HttpClient& http, UserDefaults& defaults,
                           const Clock& clock, QUrl graphBaseUrl);
};

} // namespace ovra
