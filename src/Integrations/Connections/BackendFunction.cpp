#include "BackendFunction.h"

#include "OAuthError.h"
#include "SessionRefusal.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"

namespace ovra::backendFunction {

HttpHeaders headers(const QString& anonKey, const QString& userToken)
{
    return {{"apikey", anonKey.toUtf8()},
            {"Authorization", "Bearer " + anonKey.toUtf8()},
            {"x-user-token", userToken.toUtf8()},
            {"Content-Type", "application/json"}};
}

QUrl address(SupabaseManager& supabase, const QString& function, const QString& route,
             const QList<QPair<QString, QString>>& query)
{
    return supabase.client().endpoint(QStringLiteral("functions/v1/") +
                                          HttpClient::pathSegment(function) + QLatin1Char('/') +
                                          HttpClient::pathSegment(route),
                                      query);
}

QCoro::Task<HttpResult> call(SupabaseManager& supabase, HttpClient& http, QString function,
                             QByteArray method, QString route, QList<QPair<QString, QString>> query,
                             CancelToken cancel)
{
    std::optional<SupabaseSession> session;
    if (supabase.isAuthenticated() && supabase.currentUser().has_value())
        session = co_await supabase.client().auth().session();
    if (!session)
        throw OAuthError::make(OAuthError::Case::notAuthenticated);
    HttpRequest request;
    request.method = method;
    request.url = address(supabase, function, route, query);
    request.timeout = std::chrono::milliseconds(30000);
    const QString token = session->accessToken;
    co_return co_await sendAsUser(supabase, http, std::move(request), token, std::move(cancel));
}

QCoro::Task<HttpResult> sendAsUser(SupabaseManager& supabase, HttpClient& http, HttpRequest request,
                                   QString userToken, CancelToken cancel)
{
    const QString anonKey = supabase.client().anonKey();
    request.headers = headers(anonKey, userToken);
    HttpRequest again = request;
    HttpResult reply = co_await http.send(std::move(request), cancel);
    if (cancel.isCancelled() || !refusesAccessToken(reply.status, reply.body))
        co_return reply;
    // The user's token was refused (the session may have ended elsewhere): one refresh tells,
    // and ends the session if the auth service refuses it too.
    const std::optional<QString> renewed =
        co_await supabase.client().auth().renewRefusedToken(userToken);
    if (!renewed || cancel.isCancelled())
        co_return reply;
    again.headers = headers(anonKey, *renewed);
    co_return co_await http.send(std::move(again), cancel);
}

} // namespace ovra::backendFunction
