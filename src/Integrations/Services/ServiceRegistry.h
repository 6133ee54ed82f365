#pragma once

#include "ServiceDescriptor.h"

#include <QList>

namespace ovra {

/// The services the app knows, one descriptor each. Adding a service is adding its folder, with
/// its descriptor, and listing the descriptor here.
class ServiceRegistry
{
public:
    /// In the order their rows appear in the accounts list.
    static const QList<ServiceDescriptor>& all();
    /// The service with exactly this id, or null.
    static const ServiceDescriptor* find(const QString& id);
};

} // namespace ovra
