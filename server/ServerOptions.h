#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace ovra::server {

/// Everything ovra-server is started with; main() fills it from flags, tests fill it directly.
struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    /// 0 picks a free port.
    quint16 port = 54321;
    QString databasePath;
    /// Folder the confirmation and recovery mails are written to (a local mail catcher).
    QString mailDir;
    /// Signs access tokens (HS256); never built in.
    QByteArray jwtSecret;
    /// Public key every request presents; empty derives an anon token from jwtSecret.
    QString anonKey;
    /// Sign-up waits for the e-mail link before a session is handed out.
    bool requireConfirmation = false;
    int accessTokenLifetimeSeconds = 3600;
    int minimumPasswordLength = 6;
    int passwordIterations = 600000;
    /// Chat-completions endpoint and key the AI proxy forwards to; empty means not configured.
    QUrl aiEndpoint;
    QString aiKey;
};

} // namespace ovra::server
