#include "SupabaseConfig.h"

#include "Config.h"
#include "Log.h"

#include <QDir>
#include <QUrl>
#include <mutex>
#include <optional>

namespace ovra {
namespace {

struct Pair
{
    QUrl url;
    QString key;
};

std::mutex& cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<Pair>& cache()
{
    static std::optional<Pair> pair;
    return pair;
}

const QLoggingCategory& category()
{
    return log::category(QStringLiteral("SupabaseConfig"));
}

std::optional<QUrl> parseUrl(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Both values come from one place: an environment URL is never paired with a key from the file.
std::optional<Pair> loadConfiguration()
{
    const QString urlKey = QStringLiteral("SUPABASE_URL");
    const QString anonKey = QStringLiteral("SUPABASE_ANON_KEY");
    if (const auto url = parseUrl(Config::environment(urlKey))) {
        if (const auto key = Config::environment(anonKey)) {
            qCDebug(category) << "Loaded Supabase config from environment variables";
            return Pair{*url, *key};
        }
    }
    const QString file = QStringLiteral("secrets.json");
    if (const auto url = parseUrl(Config::fileValue(file, urlKey))) {
        if (const auto key = Config::fileValue(file, anonKey)) {
            qCDebug(category) << "Loaded Supabase config from secrets.json";
            return Pair{*url, *key};
        }
    }
    qCCritical(category) << "No Supabase configuration found in environment or secrets.json";
    return std::nullopt;
}

std::optional<Pair> configuration()
{
    std::lock_guard lock(cacheMutex());
    if (!cache())
        cache() = loadConfiguration();
    return cache();
}

} // namespace

QUrl SupabaseConfig::url()
{
    if (const auto pair = configuration())
        return pair->url;
    qCCritical(category).noquote()
        << "Supabase configuration not found. Add SUPABASE_URL to secrets.json or environment.";
    return placeholderUrl();
}

QString SupabaseConfig::anonKey()
{
    if (const auto pair = configuration())
        return pair->key;
    qCCritical(category).noquote() << "Supabase configuration not found. Add SUPABASE_ANON_KEY to "
                                      "secrets.json or environment.";
    return {};
}

bool SupabaseConfig::isConfigured()
{
    return configuration().has_value();
}

QUrl SupabaseConfig::placeholderUrl()
{
    return QUrl(QStringLiteral("https://not-configured.invalid"));
}

QString SupabaseConfig::localMailOutbox()
{
    const std::optional<QString> folder =
        Config::environment(QStringLiteral("OVRA_LOCAL_SERVER_DATA"));
    if (!folder || folder->isEmpty())
        return {};
    // Absolute: the sheet opens it as a file URL, whatever the working folder.
    return QDir(*folder).absoluteFilePath(QStringLiteral("outbox")) + QLatin1Char('/');
}

void SupabaseConfig::resetForTesting()
{
    std::lock_guard lock(cacheMutex());
    cache().reset();
}

} // namespace ovra
