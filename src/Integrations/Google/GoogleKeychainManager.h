#pragma once

#include "CancelToken.h"
#include "OAuthTokens.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>
#include <optional>

namespace ovra {

class GoogleTokenClient;
class HttpClient;
class Keychain;
struct HttpRequest;
struct HttpResult;

/// The token sets of the connected Google accounts: one Keychain item per account (service
/// "com.ovra.google.oauth", account "google:<ID>:tokens", the set's JSON as data), and the
/// access token on demand, refreshed near its expiry.
class GoogleKeychainManager
{
public:
    static constexpr const char* kService = "com.ovra.google.oauth";
    /// An access token counts as expired this long before its expiry.
    static constexpr qint64 kExpiryMarginSeconds = 60;

    GoogleKeychainManager(Keychain& keychain, const GoogleTokenClient& tokens);

    /// "google:" + the id in upper case + ":tokens".
    static QString accountName(const QUuid& accountId);

    /// Replaces the account's set in place. Throws KeychainError.
    QCoro::Task<> saveTokens(OAuthTokens tokens, QUuid accountId);
    /// The stored set; none when there is none, it does not decode or the store cannot be read.
    std::optional<OAuthTokens> loadTokens(const QUuid& accountId) const;
    /// Leaves no item for the account; false when the store refused (logged). Never throws.
    QCoro::Task<bool> deleteTokens(QUuid accountId);

    /// The stored access token while it has more than the margin left, else a refreshed one
    /// (stored before it is returned). Throws OAuthError (notAuthenticated, noRefreshToken, and
    /// those of GoogleTokenClient::refresh), DecodeError or KeychainError (a store that cannot be
    /// read, say a locked keyring, is no missing credential); a failed refresh leaves the stored
    /// set as it was. `refresh` renews even a token that has time left (the API refused it).
    QCoro::Task<QString> validAccessToken(QUuid accountId, CancelToken cancel = {},
                                          bool refresh = false);
    /// Sends `request` with the account's access token as its bearer. A token refused before its
    /// expiry (revoked, clocks apart) gets one refresh and a second try before the refusal counts.
    QCoro::Task<HttpResult> sendAuthorized(HttpClient& http, QUuid accountId, HttpRequest request,
                                           CancelToken cancel = {});
    /// A new set for the account's refresh token; stores nothing.
    QCoro::Task<OAuthTokens> refreshAccessToken(QUuid accountId, QString refreshToken,
                                                CancelToken cancel = {});

private:
    /// loadTokens(), awaited, that lets a store it cannot read throw KeychainError.
    QCoro::Task<std::optional<OAuthTokens>> readTokens(QUuid accountId) const;

    Keychain& m_keychain;
    const GoogleTokenClient& m_tokens;
};

} // namespace ovra
