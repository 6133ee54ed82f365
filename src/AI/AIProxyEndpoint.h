#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

namespace ovra {

class SupabaseAuth;

/// Where and as whom the AI proxy is called, looked up afresh for every request.
struct AIProxyEndpoint
{
    /// The back end's base URL; the proxy path is appended to its text as it stands.
    QUrl baseUrl;
    QString anonKey;
    bool isConfigured = false;
    /// The signed-in user's access token; the back end refuses calls without one.
    std::optional<QString> userToken;
    /// Renews the user's token when the back end refuses it; none where nobody signs in.
    QPointer<SupabaseAuth> auth;
};

} // namespace ovra
