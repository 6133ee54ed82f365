#include "GoogleKeychainManager.h"

#include "Clock.h"
#include "GoogleTokenClient.h"
#include "HttpClient.h"
#include "Json.h"
#include "Keychain.h"
#include "Log.h"
#include "OAuthError.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("GoogleKeychain");

QString service()
{
    return QString::fromLatin1(GoogleKeychainManager::kService);
}

std::optional<OAuthTokens> decodeTokens(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    try {
        return OAuthTokens::fromJson(*data);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

GoogleKeychainManager::GoogleKeychainManager(Keychain& keychain, const GoogleTokenClient& tokens)
    : m_keychain(keychain), m_tokens(tokens)
{}

QString GoogleKeychainManager::accountName(const QUuid& accountId)
{
    return QStringLiteral("google:") + json::uuidString(accountId) + QStringLiteral(":tokens");
}

QCoro::Task<> GoogleKeychainManager::saveTokens(OAuthTokens tokens, QUuid accountId)
{
    // The store replaces the item in place: deleting first would leave the account without
    // tokens whenever the add then failed.
    co_await m_keychain.saveAsync(service(), accountName(accountId), tokens.toJson());
    log::info(kComponent,
              QStringLiteral("Saved tokens for account: ") + json::uuidString(accountId));
}

std::optional<OAuthTokens> GoogleKeychainManager::loadTokens(const QUuid& accountId) const
{
    try {
        return decodeTokens(m_keychain.load(service(), accountName(accountId)));
    } catch (const KeychainError&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<OAuthTokens>> GoogleKeychainManager::readTokens(QUuid accountId) const
{
    co_return decodeTokens(co_await m_keychain.loadAsync(service(), accountName(accountId)));
}

QCoro::Task<bool> GoogleKeychainManager::deleteTokens(QUuid accountId)
{
    try {
        co_await m_keychain.removeAsync(service(), accountName(accountId));
    } catch (const KeychainError& e) {
        log::error(kComponent,
                   QStringLiteral("Failed to delete tokens: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    log::info(kComponent,
              QStringLiteral("Deleted tokens for account: ") + json::uuidString(accountId));
    co_return true;
}

QCoro::Task<QString> GoogleKeychainManager::validAccessToken(QUuid accountId, CancelToken cancel,
                                                             bool refresh)
{
    const std::optional<OAuthTokens> stored = co_await readTokens(accountId);
    if (!stored)
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    const QDateTime now = m_tokens.clock().now();
    if (!refresh && now < stored->expiresAt.addSecs(-kExpiryMarginSeconds))
        co_return stored->accessToken;
    if (!stored->refreshToken)
        throw OAuthError::make(OAuthError::Case::noRefreshToken);
    const OAuthTokens fresh = co_await refreshAccessToken(accountId, *stored->refreshToken, cancel);
    // An account removed while the refresh was under way must not get its tokens back; nor
    // may a run that sign-out cancelled meanwhile, whose wipe may come after this read.
    const bool stillStored = (co_await readTokens(accountId)).has_value();
    if (cancel.isCancelled())
        throw Error(ErrorKind::Cancelled, QStringLiteral("The token refresh was cancelled"));
    if (!stillStored)
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    co_await saveTokens(fresh, accountId);
    co_return fresh.accessToken;
}

QCoro::Task<HttpResult> GoogleKeychainManager::sendAuthorized(HttpClient& http, QUuid accountId,
                                                              HttpRequest request,
                                                              CancelToken cancel)
{
    HttpResult result;
    for (const bool refresh : {false, true}) {
        QString token;
        try {
            token = co_await validAccessToken(accountId, cancel, refresh);
        } catch (const OAuthError& e) {
            // A refused refresh leaves the API's refusal standing: the user has to reconnect.
            if (!refresh || !e.needsReauthorization())
                throw;
            break;
        }
        HttpRequest attempt = request;
        attempt.headers.prepend({"Authorization", "Bearer " + token.toUtf8()});
        result = co_await http.send(std::move(attempt), cancel);
        if (result.isTransportError() || result.status != 401)
            break;
    }
    co_return result;
}

QCoro::Task<OAuthTokens> GoogleKeychainManager::refreshAccessToken(QUuid, QString refreshToken,
                                                                   CancelToken cancel)
{
    co_return co_await m_tokens.refresh(std::move(refreshToken), std::move(cancel));
}

} // namespace ovra
