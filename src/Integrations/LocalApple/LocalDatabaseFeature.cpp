#include "LocalDatabaseFeature.h"

#include "UserDefaults.h"

namespace ovra {

LocalDatabaseFeature::LocalDatabaseFeature(UserDefaults& defaults, const Clock& clock,
                                           QString pathKey, NameLookup names, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_pathKey(std::move(pathKey)),
      m_names(std::move(names))
{}

QString LocalDatabaseFeature::databasePath() const
{
    return m_defaults.string(m_pathKey).value_or(QString());
}

void LocalDatabaseFeature::setDatabasePath(const QString& path)
{
    if (path == databasePath())
        return;
    m_defaults.setString(m_pathKey, path);
    Q_EMIT databasePathChanged();
    Q_EMIT changed();
}

void LocalDatabaseFeature::setSyncing(bool syncing)
{
    if (syncing == m_isSyncing)
        return;
    m_isSyncing = syncing;
    Q_EMIT changed();
}

void LocalDatabaseFeature::setLastError(const std::optional<QString>& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT changed();
}

} // namespace ovra
