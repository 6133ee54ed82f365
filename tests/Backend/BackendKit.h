#pragma once

// What the back-end tests share: an in-memory keychain behind the session storage, a network
// manager of their own, and helpers that build clients and managers on a server's base URL.

#include "Clock.h"
#include "HttpClient.h"
#include "InMemoryKeychain.h"
#include "SupabaseClient.h"
#include "SupabaseKeychainStorage.h"
#include "SupabaseManager.h"

#include <QNetworkAccessManager>
#include <memory>

namespace ovra::test {

class BackendKit
{
public:
    InMemoryKeychain keychain;
    SupabaseKeychainStorage storage{keychain};
    QNetworkAccessManager network;
    HttpClient http{&network};

    std::unique_ptr<SupabaseClient> client(const QUrl& url, const QString& anonKey,
                                           Clock& clock = Clock::system())
    {
        return std::make_unique<SupabaseClient>(url, anonKey, storage, http, clock);
    }

    std::unique_ptr<SupabaseManager> manager(const QUrl& url, const QString& anonKey,
                                             Clock& clock = Clock::system())
    {
        auto manager = std::make_unique<SupabaseManager>(url, anonKey, storage, http, clock);
        manager->start();
        return manager;
    }
};

} // namespace ovra::test
