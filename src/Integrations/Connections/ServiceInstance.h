#pragma once

#include "AccountProviderManager.h"
#include "TaskCompleter.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

namespace ovra {

/// A service as the app built it from its descriptor: the objects it owns, what the accounts
/// list reaches of it and where its "ovra://" callback goes.
struct ServiceInstance
{
    std::unique_ptr<QObject> owner;
    /// Over `owner`'s objects, so it goes first.
    std::unique_ptr<AccountProviderManager> accounts;
    std::function<void(const QUrl& url)> handleCallback;
    /// Completes its items in the service, for the descriptor's signal sources; none when its
    /// items cannot be completed from here.
    std::unique_ptr<TaskCompleter> taskCompleter;
};

} // namespace ovra
