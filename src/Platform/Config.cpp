#include "Config.h"

#include "AppPaths.h"
#include "Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <mutex>

namespace ovra::Config {
namespace {

// A damaged file is reported once per path; its content never reaches the log.
void warnOnce(const QString& path)
{
    static std::mutex mutex;
    static QSet<QString> warned;
    {
        std::lock_guard lock(mutex);
        if (warned.contains(path))
            return;
        warned.insert(path);
    }
    log::warning(QStringLiteral("Config"),
                 QStringLiteral("Ignoring %1: not a JSON object of strings").arg(path));
}

} // namespace

std::optional<QString> fileValue(const QString& fileName, const QString& key)
{
    QFile file(AppPaths::configDir() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        warnOnce(file.fileName());
        return std::nullopt;
    }
    const QJsonValue value = doc.object().value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> environment(const QString& key)
{
    // An empty variable counts as unset, so `KEY= app` does not hide the file's value.
    const QString value = qEnvironmentVariable(key.toLocal8Bit().constData());
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> value(const QString& key)
{
    if (auto found = environment(key))
        return found;
    return fileValue(QStringLiteral("secrets.json"), key);
}

std::optional<QString> value(const QString& key, const QString& fileName)
{
    if (auto found = value(key))
        return found;
    return fileValue(fileName, key);
}

} // namespace ovra::Config
