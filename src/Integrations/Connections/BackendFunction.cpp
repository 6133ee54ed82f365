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
    co_return co_await http.send(std::move(request), cancel);
}

} // namespace ovra::backendFunction
