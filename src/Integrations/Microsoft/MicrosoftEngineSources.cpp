#include "MicrosoftEngineSources.h"

#include "MicrosoftAuthManager.h"
#include "MicrosoftSource.h"

namespace ovra {

MicrosoftEngineSources::MicrosoftEngineSources(MicrosoftAuthManager& auth, HttpClient& http,
                                               UserDefaults& defaults, const Clock& clock,
                                               QUrl graphBaseUrl)
    : ServiceEngineSources(
          auth.connections(), [&auth] { return auth.accounts(); }, &describeUser,
          [&auth, &http, &defaults, &clock, graphBaseUrl](const MicrosoftAccount& account) {
              return std::make_shared<MicrosoftSource>(account, auth, http, defaults, clock,
                                                       graphBaseUrl);
          })
{}

} // namespace ovra
