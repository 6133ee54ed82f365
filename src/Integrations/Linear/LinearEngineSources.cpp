#include "LinearEngineSources.h"

#include "LinearAuthManager.h"
#include "LinearSource.h"

namespace ovra {

LinearEngineSources::LinearEngineSources(LinearAuthManager& auth, UserDefaults& defaults,
                                         const Clock& clock)
    : ServiceEngineSources(
          auth.connections(), [&auth] { return auth.organizations(); },
          [](const LinearOrganization& organization) {
              SourceAccount entry;
              entry.id = organization.linearOrganizationId;
              entry.name = organization.linearOrganizationName;
              entry.lastSyncAt = organization.lastSyncAt;
              return entry;
          },
          [&auth, &defaults, &clock](const LinearOrganization& organization) {
              return std::make_shared<LinearSource>(organization, auth, defaults, clock);
          })
{}

} // namespace ovra
