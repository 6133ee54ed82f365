#pragma once

#include "PersonalEvent.h"

#include <QList>
#include <QString>

namespace ovra {

/// The personal events of this machine, read once from their JSON file when the store is
/// built. Nothing here writes the file.
class PersonalEventStore
{
public:
    /// Reads `filePath` (a JSON array of events). A missing file is an empty list; a file that
    /// does not read as a whole leaves the list empty and the file untouched.
    explicit PersonalEventStore(QString filePath);

    const QString& filePath() const { return m_filePath; }
    const QList<PersonalEvent>& events() const { return m_events; }

private:
    void load();

    QString m_filePath;
    QList<PersonalEvent> m_events;
};

} // namespace ovra
