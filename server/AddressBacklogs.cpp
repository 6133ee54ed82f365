#include "AddressBacklogs.h"

#include "AddressBacklog.h"

namespace ovra::server {

std::shared_ptr<AddressBacklog> AddressBacklogs::of(const QString& address)
{
    if (auto held = m_backlogs.value(address).lock())
        return held;
    // Peers may outlive the listening socket that owns these.
    const std::weak_ptr<AddressBacklogs> self = weak_from_this();
    std::shared_ptr<AddressBacklog> backlog(new AddressBacklog(m_budget),
                                            [self, address](AddressBacklog* gone) {
                                                if (const auto backlogs = self.lock())
                                                    backlogs->m_backlogs.remove(address);
                                                delete gone;
                                            });
    m_backlogs.insert(address, backlog);
    return backlog;
}

} // namespace ovra::server
