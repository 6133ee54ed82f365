#include "AccountProvider.h"

#include "ServiceRegistry.h"

namespace ovra {

const QList<AccountProvider>& AccountProvider::all()
{
    static const QList<AccountProvider> providers = [] {
        QList<AccountProvider> out;
        for (const ServiceDescriptor& service : ServiceRegistry::all())
            out.append({service.id, service.name, service.icon});
        return out;
    }();
    return providers;
}

std::optional<AccountProvider> AccountProvider::withId(const QString& id)
{
    if (const ServiceDescriptor* service = ServiceRegistry::find(id))
        return AccountProvider{service->id, service->name, service->icon};
    return std::nullopt;
}

SignalSource signalSource(const QString& providerId)
{
    const ServiceDescriptor* service = ServiceRegistry::find(providerId);
    if (!service || service->signalSources.isEmpty())
        return SignalSource::gmail;
    return service->signalSources.first();
}

} // namespace ovra
