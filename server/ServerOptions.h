#pragma once

#include "OAuthProvider.h"
#include "WriteBacklog.h"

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
    /// When set, the port kept in this file wins over `port` while it is free (when it is taken,
    /// a free one is taken instead), and the port listened on is kept there.
    QString portFile;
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
    /// A refresh token unused for this long no longer renews its session.
    int refreshTokenLifetimeSeconds = 30 * 24 * 3600;
    /// A just-rotated refresh token presented again within this time gets the same new session
    /// (its answer may have been lost); later it ends the session.
    int refreshReuseSeconds = 10;
    /// Password sign-ins one address may try per `signInWindowSeconds`.
    int signInAttemptsPerWindow = 30;
    int signInWindowSeconds = 300;
    /// Refresh-token grants one address may make per `signInWindowSeconds`; each keeps one more
    /// token of its session.
    int refreshGrantsPerWindow = 150;
    /// Sign-ups, recovery requests, verifications and password changes one address may make,
    /// each, per `signInWindowSeconds`.
    int accountRequestsPerWindow = 30;
    /// Sign-ups and recovery requests naming one e-mail address, each, per `signInWindowSeconds`.
    int emailRequestsPerWindow = 5;
    /// A recovery request this soon after the last one keeps the code already mailed.
    int recoveryResendSeconds = 60;
    /// New password hashes (sign-up, password change) computed at once; more wait their turn,
    /// and beyond `maxWaitingPasswordHashes` are refused, so sign-in checks always find a core.
    int passwordHashThreads = 1;
    int maxWaitingPasswordHashes = 64;
    /// Requests of the OAuth routes browsers open (authorize, callback) one address may make per
    /// `signInWindowSeconds`.
    int oauthBrowserRequestsPerWindow = 60;
    /// A provider's code and identity exchanges together end after this long, however slowly
    /// its answers trickle in.
    int oauthExchangeSeconds = 30;
    /// The reverse proxy whose X-Forwarded-For names the client; null trusts none.
    QHostAddress trustedProxy;
    /// Request bodies above this are refused by their Content-Length (413).
    qint64 maxBodyBytes = 1 << 20;
    /// What one table write may hold: the rows it touches, as it finds and as it leaves them,
    /// and the rows of its answer (413 past it, nothing written). The app's writes hold a few
    /// KiB. Held to half the ceiling of `peerBacklog`, so a write's answer always fits beside
    /// what its address may have waiting.
    qint64 maxWriteBytes = 16 << 20;
    /// A connection that sends and receives nothing for this long is closed.
    int idleTimeoutSeconds = 120;
    /// What a connection or realtime socket may leave untaken: past the bound (4 MiB) nothing
    /// more of it is read until it takes some; one taking nothing for the grace (10 s), or with
    /// past the ceiling (64 MiB) waiting, is dropped. Past the address budget (32 MiB) for all
    /// of a client address's connections and sockets together, none of them is read, and past
    /// the ceiling the one written to is dropped, but for a connection answered, for which the
    /// address's realtime sockets are dropped first.
    BacklogLimits peerBacklog;
    /// A realtime message (or frame) above this is refused: close 1009.
    qint64 realtimeMaxMessageBytes = 1 << 20;
    /// An upgraded realtime socket that sends nothing (no heartbeat, no message) for this long
    /// is closed: over twice the app's heartbeat interval (25 s).
    int realtimeSilenceSeconds = 60;
    /// A realtime socket that has joined no channel this long after its upgrade is closed.
    int realtimeJoinSeconds = 30;
    /// Frames one client address may send over all its realtime sockets at once, and then each
    /// second, whatever they are (pings, fragments and refused joins count, and so does each
    /// socket's upgrade): the app sends a heartbeat each 25 s and a few joins, one frame each.
    /// Past them an upgrade is refused (429) and a text message answered with an error; the
    /// socket's next frame past them, or any other, closes it (1008).
    int realtimeMessageBurst = 100;
    int realtimeMessagesPerSecond = 10;
    /// A request head is due this long after the accept (for a later request on the connection,
    /// after its first byte), however steadily its bytes trickle in; a WebSocket upgrade's
    /// handshake is due by the same deadline. A connection that sent no byte of a request by
    /// then is closed without an answer.
    int headDeadlineSeconds = 15;
    /// A request body is due this long after its head, plus a second per `bodyBytesPerSecond`
    /// of its length.
    int bodyDeadlineSeconds = 10;
    qint64 bodyBytesPerSecond = 32 * 1024;
    /// Connections one client address (as the rate limits take it) may hold open at once.
    int maxConnectionsPerAddress = 64;
    int minimumPasswordLength = 6;
    int passwordIterations = 600000;
    /// Chat-completions endpoint and key the AI proxy forwards to; empty means not configured.
    QUrl aiEndpoint;
    QString aiKey;
    /// Every relayed request uses this model, with at most `aiMaxTokens` tokens per answer.
    QString aiModel = QStringLiteral("gpt-4o-mini");
    int aiMaxTokens = 2048;
    /// Relayed requests per user and UTC day.
    int aiDailyLimit = 200;
    /// The services connected through this server's OAuth functions.
    QList<OAuthProvider> oauthProviders = OAuthProvider::defaults();
    /// The address browsers reach the server at (OAuth callbacks, mail links); empty means the
    /// address it listens on.
    QUrl publicUrl;
};

} // namespace ovra::server
