#include "OAuthProvider.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovra::server {

namespace {
OAuthProvider provider(const char* name, const char* title, const char* authorize,
                       const char* token, const char* userInfo, const char* scopes)
{
    OAuthProvider p;
    p.name = QString::fromLatin1(name);
    p.title = QString::fromLatin1(title);
    p.authorizeUrl = QUrl(QString::fromLatin1(authorize));
    p.tokenUrl = QUrl(QString::fromLatin1(token));
    p.userInfoUrl = QUrl(QString::fromLatin1(userInfo));
    p.scopes = QString::fromLatin1(scopes);
    return p;
}

// Setting name in the file, its variable suffix, and where it goes.
struct Setting
{
    const char* key;
    const char* variable;
    QString OAuthProvider::*text;
    QUrl OAuthProvider::*url;
};

const Setting kSettings[] = {
    {"client_id", "CLIENT_ID", &OAuthProvider::clientId, nullptr},
    {"client_secret", "CLIENT_SECRET", &OAuthProvider::clientSecret, nullptr},
    {"scopes", "SCOPES", &OAuthProvider::scopes, nullptr},
    {"user_scopes", "USER_SCOPES", &OAuthProvider::userScopes, nullptr},
    {"authorize_url", "AUTHORIZE_URL", nullptr, &OAuthProvider::authorizeUrl},
    {"token_url", "TOKEN_URL", nullptr, &OAuthProvider::tokenUrl},
    {"user_info_url", "USER_INFO_URL", nullptr, &OAuthProvider::userInfoUrl},
};

bool apply(OAuthProvider& p, const Setting& s, const QString& value, QString* problem)
{
    if (s.text) {
        p.*(s.text) = value;
        return true;
    }
    const QUrl url(value, QUrl::StrictMode);
    if (!value.isEmpty() && (!url.isValid() || url.isRelative())) {
        *problem = QStringLiteral("%1: %2 is not an absolute URL").arg(p.name, s.key);
        return false;
    }
    p.*(s.url) = url;
    return true;
}

QJsonObject readFile(const QString& path, QString* problem)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = file.open(QIODevice::ReadOnly)
                                  ? QJsonDocument::fromJson(file.readAll(), &error)
                                  : QJsonDocument();
    if (!doc.isObject())
        *problem = path + " is not a JSON object of provider settings";
    return doc.object();
}
} // namespace

QList<OAuthProvider> OAuthProvider::defaults()
{
    OAuthProvider slack = provider("slack", "Slack", "https://slack.com/oauth/v2/authorize",
                                   "https://slack.com/api/oauth.v2.access", "", "");
    // The app reads channels and messages as the user who connected.
    slack.userScopes = "channels:history,channels:read,groups:history,groups:read,im:history,"
                       "im:read,mpim:history,mpim:read,users:read";
    slack.account = &ProviderAccount::fromSlack;
    slack.delivery = Delivery::App;
    slack.oneErrorText = true;

    OAuthProvider microsoft = provider(
        "microsoft", "Microsoft 365",
        "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
        "https://login.microsoftonline.com/common/oauth2/v2.0/token",
        "https://graph.microsoft.com/v1.0/me",
        "openid profile email offline_access User.Read Mail.Read Calendars.Read Chat.Read");
    microsoft.pkce = true;
    microsoft.authorizeExtras = {{"response_mode", "query"}};
    microsoft.identity = Identity::Get;
    microsoft.account = &ProviderAccount::fromMicrosoft;
    microsoft.services = {"outlook", "teams"};
    microsoft.serverRefresh = true;

    OAuthProvider notion = provider("notion", "Notion", "https://api.notion.com/v1/oauth/authorize",
                                    "https://api.notion.com/v1/oauth/token", "", "");
    notion.authorizeExtras = {{"owner", "user"}};
    notion.clientAuth = ClientAuth::Basic;
    notion.jsonTokenRequest = true;
    notion.account = &ProviderAccount::fromNotion;

    OAuthProvider linear =
        provider("linear", "Linear", "https://linear.app/oauth/authorize",
                 "https://api.linear.app/oauth/token", "https://api.linear.app/graphql", "read");
    linear.pkce = true;
    linear.identity = Identity::Post;
    linear.identityQuery =
        R"({"query":"query { viewer { id name email organization { id name urlKey } } }"})";
    linear.account = &ProviderAccount::fromLinear;

    OAuthProvider todoist = provider("todoist", "Todoist", "https://todoist.com/oauth/authorize",
                                     "https://todoist.com/oauth/access_token",
                                     "https://api.todoist.com/api/v1/user", "data:read_write");
    // Todoist sends the browser to the address registered with the client, and knows it alone.
    todoist.sendsRedirectUri = false;
    todoist.identity = Identity::Get;
    todoist.account = &ProviderAccount::fromTodoist;

    OAuthProvider ticktick =
        provider("ticktick", "TickTick", "https://ticktick.com/oauth/authorize",
                 "https://ticktick.com/oauth/token", "", "tasks:read tasks:write");
    ticktick.clientAuth = ClientAuth::Basic;
    ticktick.scopeInTokenRequest = true;
    ticktick.account = &ProviderAccount::fromTickTick;

    return {slack, microsoft, notion, linear, todoist, ticktick};
}

QList<OAuthProvider> OAuthProvider::load(const QString& file, const QProcessEnvironment& env,
                                         QString* problem)
{
    problem->clear();
    const QJsonObject settings = readFile(file, problem);
    QList<OAuthProvider> providers = defaults();
    for (OAuthProvider& p : providers) {
        const QJsonObject own = settings.value(p.name).toObject();
        const QString prefix = "OVRA_SERVER_" + p.name.toUpper() + '_';
        for (const Setting& s : kSettings) {
            const QString variable = prefix + QLatin1String(s.variable);
            const QJsonValue fromFile = own.value(QLatin1String(s.key));
            if (env.contains(variable)) {
                if (!apply(p, s, env.value(variable), problem))
                    return {};
            } else if (fromFile.isString() && !apply(p, s, fromFile.toString(), problem)) {
                return {};
            }
        }
    }
    if (!problem->isEmpty())
        return {};
    return providers;
}

} // namespace ovra::server
