#include "NotesText.h"

#include "Json.h"

#include <QUuid>

namespace ovra::notes {

QString logDate(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString newId()
{
    return json::uuidString(QUuid::createUuid());
}

} // namespace ovra::notes
