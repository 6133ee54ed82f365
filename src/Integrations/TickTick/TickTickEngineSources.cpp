#include "TickTickEngineSources.h"

#include "TickTickAuthManager.h"
#include "TickTickSource.h"

namespace ovra {

TickTickEngineSources::TickTickEngineSources(TickTickAuthManager& auth, UserDefaults& defaults,
                                             const Clock& clock)
    : ServiceEngineSources(
          auth.connections(), [&auth] { return auth.accounts(); }, &describeUser,
          [&auth, &defaults, &clock](const TickTickAccount& account) {
              return std::make_shared<TickTickSource>(account, auth, defaults, clock);
          })
{}

} // namespace ovra
