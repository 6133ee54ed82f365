#pragma once

#include "CancelToken.h"
#include "HttpClient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

class QUrl;

namespace ovra {
class SupabaseManager;
} // namespace ovra

/// Calls of the back end's functions as the signed-in user.
namespace ovra::backendFunction {

/// The anon key as bearer, the user's own token in "x-user-token", as the functions expect.
HttpHeaders headers(const QString& anonKey, const QString& userToken);
/// `method` of "<function>/<route>" with `query`, as sendAsUser() sends it with the session's
/// token. Throws OAuthError::notAuthenticated when signed out.
QCoro::Task<HttpResult> call(SupabaseManager& supabase, HttpClient& http, QString function,
                             QByteArray method, QString route, QList<QPair<QString, QString>> query,
                             CancelToken cancel = {});
/// `request` with the functions' headers for `userToken`: the reply, whatever its status. A
/// refusal of the token (refusesAccessToken(), which tells it from a provider's refusal of a
/// connection) renews it once (SupabaseAuth::renewRefusedToken) and sends the request again with
/// the renewed one.
QCoro::Task<HttpResult> sendAsUser(SupabaseManager& supabase, HttpClient& http, HttpRequest request,
                                   QString userToken, CancelToken cancel = {});
/// The address of "<function>/<route>" with `query`, as a browser opens it.
QUrl address(SupabaseManager& supabase, const QString& function, const QString& route,
             const QList<QPair<QString, QString>>& query = {});

} // namespace ovra::backendFunction
