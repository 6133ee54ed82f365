#include "NotionWorkspaceSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ovra {

QByteArray NotionWorkspaceSettings::toJson() const
{
    const QJsonObject o{{QStringLiteral("showAssignedToMe"), showAssignedToMe},
                        {QStringLiteral("showUnassigned"), showUnassigned},
                        {QStringLiteral("showWithDueDate"), showWithDueDate},
                        {QStringLiteral("showCompleted"), showCompleted}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<NotionWorkspaceSettings> NotionWorkspaceSettings::fromJson(const QByteArray& data)
{
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    const QJsonValue values[] = {
        o.value(QStringLiteral("showAssignedToMe")), o.value(QStringLiteral("showUnassigned")),
        o.value(QStringLiteral("showWithDueDate")), o.value(QStringLiteral("showCompleted"))};
    for (const QJsonValue& v : values) {
        if (!v.isBool())
            return std::nullopt;
    }
    return NotionWorkspaceSettings{values[0].toBool(), values[1].toBool(), values[2].toBool(),
                                   values[3].toBool()};
}

} // namespace ovra
