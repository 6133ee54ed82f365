#pragma once

#include "ConnectionManager.h"
#include "ServiceAPIError.h"

#include <QPointer>
#include <memory>

namespace ovra {

/// Makes a client of the row `id` with `makeClient`, then awaits `call` with it. A refusal of
/// the client's token marks it refused, as the service would refuse it every time; not when
/// the session ended (or the manager went) on the way, as the mark is no longer this machine's
/// to keep. Throws what the two throw.
template <typename MakeClient, typename Call>
QCoro::Task<> callMarkingRefusal(ConnectionManager& connections, QUuid id, MakeClient makeClient,
                                 Call call)
{
    QPointer<ConnectionManager> alive(&connections);
    const SessionScope scope = connections.session();
    const auto client = co_await makeClient();
    try {
        co_await call(*client);
    } catch (const ServiceAPIError& e) {
        if (alive && scope.isActive() && e.errorCase() == ServiceAPIError::Case::unauthorized)
            alive->markRefused(id, client->accessToken());
        throw;
    }
}

} // namespace ovra
