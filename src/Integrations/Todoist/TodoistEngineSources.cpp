#include "TodoistEngineSources.h"

#include "TodoistAuthManager.h"
#include "TodoistSource.h"

namespace ovra {

TodoistEngineSources::TodoistEngineSources(TodoistAuthManager& auth, UserDefaults& defaults,
                                           const Clock& clock)
    : ServiceEngineSources(
          auth.connections(), [&auth] { return auth.accounts(); }, &describeUser,
          [&auth, &defaults, &clock](const TodoistAccount& account) {
              return std::make_shared<TodoistSource>(account, auth, defaults, clock);
          })
{}

} // namespace ovra
