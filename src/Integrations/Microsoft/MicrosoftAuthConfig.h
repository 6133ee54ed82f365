#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace ovra {

/// The Microsoft identity platform as the token refresh uses it.
class MicrosoftAuthConfig
{
public:
    /// The "common" tenant's token endpoint.
    static QUrl defaultTokenEndpoint();
    /// MICROSOFT_CLIENT_ID from the configuration, read anew on every use; empty (with a
    /// warning) when it is not set.
    static QString clientID();
    /// The scopes a refresh asks for, in order.
    static QStringList scopes();
};

} // namespace ovra
