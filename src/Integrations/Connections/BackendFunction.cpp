#include "BackendFunction.h"

#include "OAuthError.h"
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
    request.headers = headers(supabase.client().anonKey(), session->accessToken);
    request.timeout = std::chrono::milliseconds(30000);
    HttpRequest again = request;
    const HttpResult result = co_await http.send(std::move(request), cancel);
    if (result.status != 401 || cancel.isCancelled())
        co_return result;
    // The user's token was refused (the session may have ended elsewhere): one refresh tells,
    // and ends the session if the auth service refuses it too.
    const std::optional<QString> renewed =
        co_await supabase.client().auth().renewRefusedToken(session->accessToken);
    if (!renewed || cancel.isCancelled())
        co_return result;
    again.headers = headers(supabase.client().anonKey(), *renewed);
    co_return co_await http.send(std::move(again), cancel);
}

} // namespace ovra::backendFunction
