#include "PersonalEventStore.h"

#include "Json.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovra {

PersonalEventStore::PersonalEventStore(QString filePath) : m_filePath(std::move(filePath))
{
    // A folder that cannot be made only means the load finds no file.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    load();
}

void PersonalEventStore::load()
{
    m_events.clear();
    QFile file(m_filePath);
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw Error(ErrorKind::Storage, file.errorString());
        // One bad entry discards the whole file: a partial list would look complete.
        m_events = json::decodeArray<PersonalEvent>(json::parseArray(file.readAll()),
                                                    PersonalEvent::fromJson);
        log::info(QStringLiteral("PersonalEventStore"),
                  QStringLiteral("Loaded %1 events").arg(m_events.size()));
    } catch (const Error& e) {
        m_events.clear();
        log::info(QStringLiteral("PersonalEventStore"),
                  QStringLiteral("Failed to load events: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace ovra
