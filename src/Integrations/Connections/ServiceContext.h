#pragma once

#include <QUrl>
#include <functional>

namespace ovra {

class Clock;
class HttpClient;
class NotificationCenter;
class SourceRegistry;
class SupabaseManager;
class UserDefaults;

/// What the app hands a service when it builds it: the collaborators every service shares.
struct ServiceContext
{
    SupabaseManager& supabase;
    HttpClient& http;
    UserDefaults& defaults;
    NotificationCenter& center;
    const Clock& clock;
    /// Where the service registers the engine's sources of its accounts.
    SourceRegistry& sources;
    /// Opens a sign-in page in the user's browser; false when no browser took it.
    std::function<bool(const QUrl& url)> openBrowser;
};

} // namespace ovra
