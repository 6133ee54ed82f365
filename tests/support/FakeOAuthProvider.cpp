#include "FakeOAuthProvider.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

namespace ovra::test {

namespace {
QString value(const QUrlQuery& query, const QString& key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

FakeAnswer refused(const char* error, int status = 400)
{
    return FakeAnswer::json(QJsonDocument(QJsonObject{{"error", error}}), status);
}

QString s256(const QString& verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The identity route of each provider that has one, on the fake.
QString identityPath(const QString& name)
{
    if (name == "microsoft")
        return "/v1.0/me";
    if (name == "linear")
        return "/graphql";
    if (name == "todoist")
        return "/api/v1/user";
    return {};
}
} // namespace

QStringList FakeOAuthProvider::names()
{
    return {"slack", "microsoft", "notion", "linear", "todoist", "ticktick"};
}

FakeOAuthProvider::FakeOAuthProvider(QString name) : m_name(std::move(name))
{
    m_account = {m_name + "-user-1", "Ada Lovelace", "ada@" + m_name + ".example",
                 m_name + "-group-1", "Analytical Engines"};
    m_http.on("GET", "/oauth/authorize", [this](const RecordedRequest& r) { return authorize(r); });
    m_http.on("POST", "/oauth/token", [this](const RecordedRequest& r) { return token(r); });
    const QString path = identityPath(m_name);
    if (!path.isEmpty())
        m_http.on(m_name == "linear" ? "POST" : "GET", path,
                  [this](const RecordedRequest& r) { return identity(r); });
}

void FakeOAuthProvider::configure(server::ServerOptions& options) const
{
    for (server::OAuthProvider& p : options.oauthProviders) {
        if (p.name != m_name)
            continue;
        p.clientId = kClientId;
        p.clientSecret = kClientSecret;
        p.authorizeUrl = m_http.url("/oauth/authorize");
        p.tokenUrl = m_http.url("/oauth/token");
        const QString path = identityPath(m_name);
        p.userInfoUrl = path.isEmpty() ? QUrl() : m_http.url(path);
    }
}

QList<QPair<QString, QString>> FakeOAuthProvider::serverEnvironment() const
{
    const QString prefix = QStringLiteral("OVRA_SERVER_") + m_name.toUpper() + QLatin1Char('_');
    QList<QPair<QString, QString>> env{
        {prefix + "CLIENT_ID", kClientId},
        {prefix + "CLIENT_SECRET", kClientSecret},
        {prefix + "AUTHORIZE_URL", m_http.url("/oauth/authorize").toString()},
        {prefix + "TOKEN_URL", m_http.url("/oauth/token").toString()}};
    if (const QString path = identityPath(m_name); !path.isEmpty())
        env.append({prefix + "USER_INFO_URL", m_http.url(path).toString()});
    return env;
}

void FakeOAuthProvider::failIdentityOnce(FakeAnswer answer)
{
    m_http.enqueue(m_name == "linear" ? "POST" : "GET", identityPath(m_name), std::move(answer));
}

void FakeOAuthProvider::registerServer(const QUrl& serverBase)
{
    m_callback = QUrl(serverBase.toString() + "/functions/v1/" + function() + "/callback");
}

FakeAnswer FakeOAuthProvider::authorize(const RecordedRequest& request)
{
    const QUrlQuery& q = request.query;
    if (value(q, "client_id") != kClientId || value(q, "response_type") != "code")
        return refused("invalid_client");
    // Todoist uses the registered address; the others must send exactly that one.
    const QString sent = value(q, "redirect_uri");
    if (m_name != "todoist" && sent != m_callback.toString())
        return refused("redirect_uri_mismatch");
    QUrlQuery back;
    back.addQueryItem("state", value(q, "state"));
    if (m_denyNext) {
        m_denyNext = false;
        back.addQueryItem("error", "access_denied");
        back.addQueryItem("error_description", "The user declined.");
    } else {
        const QString code = m_name + "-code-" + QString::number(m_codes.size() + 1);
        m_codes.append(code);
        m_grants.insert(code, {sent, value(q, "code_challenge")});
        back.addQueryItem("code", code);
    }
    QUrl target = m_callback;
    target.setQuery(back);
    return FakeAnswer{302, {}, {{"Location", target.toEncoded()}}, {}};
}

bool FakeOAuthProvider::clientPresented(const RecordedRequest& request) const
{
    const QByteArray basic =
        "Basic " + (QByteArray(kClientId) + ':' + QByteArray(kClientSecret)).toBase64();
    if (m_name == "notion" || m_name == "ticktick")
        return request.header("Authorization") == basic;
    const QUrlQuery form = request.form();
    return value(form, "client_id") == kClientId && value(form, "client_secret") == kClientSecret;
}

FakeAnswer FakeOAuthProvider::token(const RecordedRequest& request)
{
    if (!m_tokenFailures.isEmpty())
        return m_tokenFailures.takeFirst();
    if (!clientPresented(request))
        return refused("invalid_client", 401);
    const bool json = m_name == "notion";
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QUrlQuery form = request.form();
    const auto field = [&](const char* key) {
        return json ? body.value(key).toString() : value(form, key);
    };
    // A code is good once, for the address and the challenge it was issued with.
    const auto grant = m_grants.find(field("code"));
    if (field("grant_type") != "authorization_code" || grant == m_grants.end())
        return refused("invalid_grant");
    const Grant issued = grant.value();
    m_grants.erase(grant);
    // Todoist's exchange names no address; the others repeat the one of the authorization.
    if (m_name == "todoist" ? !field("redirect_uri").isEmpty()
                            : field("redirect_uri") != issued.redirectUri)
        return refused("invalid_grant");
    if (!issued.challenge.isEmpty() && s256(field("code_verifier")) != issued.challenge)
        return refused("invalid_grant");
    ++m_exchanges;
    const QJsonObject answer = tokenAnswer();
    return FakeAnswer::json(QJsonDocument(answer));
}

QJsonObject FakeOAuthProvider::tokenAnswer()
{
    const QString n = QString::number(m_accessTokens.size() + 1);
    const QString access = m_name + "-access-token-" + n;
    const QString refresh = m_name + "-refresh-token-" + n;
    m_accessTokens.append(access);
    if (m_name == "slack") {
        m_accessTokens.last() = "xoxp-user-token-" + n;
        return {{"ok", true},
                {"access_token", "xoxb-bot-token-" + n},
                {"token_type", "bot"},
                {"scope", ""},
                {"bot_user_id", "UBOT"},
                {"team", QJsonObject{{"id", m_account.groupId}, {"name", m_account.groupName}}},
                {"authed_user", QJsonObject{{"id", m_account.id},
                                            {"scope", "channels:history,users:read"},
                                            {"access_token", m_accessTokens.last()},
                                            {"token_type", "user"}}}};
    }
    if (m_name == "notion")
        return {
            {"access_token", access},
            {"token_type", "bearer"},
            {"bot_id", "bot-1"},
            {"workspace_id", m_account.groupId},
            {"workspace_name", m_account.groupName},
            {"owner", QJsonObject{{"type", "user"}, {"user", QJsonObject{{"id", m_account.id}}}}}};
    if (m_name == "todoist")
        return {{"access_token", access}, {"token_type", "Bearer"}};
    m_refreshTokens.append(refresh);
    QJsonObject answer{{"access_token", access},
                       {"refresh_token", refresh},
                       {"token_type", "Bearer"},
                       {"expires_in", 3600}};
    answer.insert("scope", m_name == "linear" ? QJsonValue(QJsonArray{"read"})
                                              : QJsonValue("tasks:read tasks:write"));
    return answer;
}

FakeAnswer FakeOAuthProvider::identity(const RecordedRequest& request) const
{
    if (m_accessTokens.isEmpty() ||
        request.header("Authorization") != "Bearer " + m_accessTokens.last().toUtf8())
        return refused("invalid_token", 401);
    const Account& a = m_account;
    if (m_name == "microsoft")
        return FakeAnswer::json(QJsonDocument(QJsonObject{{"id", a.id},
                                                          {"displayName", a.name},
                                                          {"mail", a.email},
                                                          {"userPrincipalName", a.email},
                                                          {"jobTitle", "Analyst"}}));
    if (m_name == "linear")
        return FakeAnswer::json(QJsonDocument(QJsonObject{
            {"data", QJsonObject{{"viewer", QJsonObject{{"id", a.id},
                                                        {"name", a.name},
                                                        {"email", a.email},
                                                        {"organization",
                                                         QJsonObject{{"id", a.groupId},
                                                                     {"name", a.groupName},
                                                                     {"urlKey", "engines"}}}}}}}}));
    return FakeAnswer::json(
        QJsonDocument(QJsonObject{{"id", a.id}, {"full_name", a.name}, {"email", a.email}}));
}

} // namespace ovra::test
