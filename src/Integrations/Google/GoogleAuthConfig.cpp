#include "GoogleAuthConfig.h"

#include "AppPaths.h"
#include "Config.h"
#include "Log.h"

#include <QFileInfo>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("GoogleAuthConfig");
const QString kGoogleFile = QStringLiteral("google.json");
const QString kSecretsFile = QStringLiteral("secrets.json");

QUrl withPath(QUrl base, const QString& path)
{
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    base.setPath(basePath + path);
    return base;
}

QUrl configuredBase(const QString& key, const QString& fallback)
{
    const std::optional<QString> text = Config::value(key, kGoogleFile);
    if (!text)
        return QUrl(fallback);
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) {
        log::warning(kComponent, key + QStringLiteral(" is not an http(s) URL; using Google's"));
        return QUrl(fallback);
    }
    return url;
}

} // namespace

GoogleAuthConfig::Endpoints GoogleAuthConfig::endpointsAt(const QUrl& accountsBase,
                                                          const QUrl& oauthBase)
{
    return {withPath(accountsBase, QStringLiteral("/o/oauth2/v2/auth")),
            withPath(oauthBase, QStringLiteral("/token")),
            withPath(oauthBase, QStringLiteral("/revoke"))};
}

GoogleAuthConfig::Endpoints GoogleAuthConfig::configuredEndpoints()
{
    return endpointsAt(configuredBase(QStringLiteral("GOOGLE_ACCOUNTS_URL"),
                                      QStringLiteral("https://accounts.google.com")),
                       configuredBase(QStringLiteral("GOOGLE_OAUTH_URL"),
                                      QStringLiteral("https://oauth2.googleapis.com")));
}

std::optional<QString> GoogleAuthConfig::configValue(const QString& key)
{
    if (auto value = Config::environment(key)) {
        log::info(kComponent, QStringLiteral("Loaded %1 from environment").arg(key));
        return value;
    }
    for (const QString& file : {kGoogleFile, kSecretsFile}) {
        if (auto value = Config::fileValue(file, key)) {
            log::info(kComponent, QStringLiteral("Loaded %1 from %2").arg(key, file));
            return value;
        }
    }
    log::warning(kComponent,
                 QStringLiteral("WARNING: %1 not found in any config source!").arg(key));
    const QString secretsPath = AppPaths::configDir() + QLatin1Char('/') + kSecretsFile;
    log::info(kComponent,
              QStringLiteral("secrets.json path: ") +
                  (QFileInfo::exists(secretsPath) ? secretsPath : QStringLiteral("NOT FOUND")));
    return std::nullopt;
}

GoogleAuthConfig::GoogleAuthConfig(Endpoints endpoints, Lookup lookup)
    : m_endpoints(std::move(endpoints)), m_lookup(std::move(lookup))
{}

QString GoogleAuthConfig::clientID() const
{
    if (!m_clientID.isEmpty())
        return m_clientID;
    if (auto found = m_lookup(QStringLiteral("GOOGLE_CLIENT_ID")))
        m_clientID = *found;
    else
        log::error(kComponent, QStringLiteral("ERROR: GOOGLE_CLIENT_ID not found. Add it to "
                                              "environment variables or secrets.json"));
    return m_clientID;
}

std::optional<QString> GoogleAuthConfig::clientSecret() const
{
    return m_lookup(QStringLiteral("GOOGLE_CLIENT_SECRET"));
}

} // namespace ovra
