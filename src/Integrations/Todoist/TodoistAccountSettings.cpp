#include "TodoistAccountSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ovra {

QByteArray TodoistAccountSettings::toJson() const
{
    const QJsonObject o{{QStringLiteral("showDueToday"), showDueToday},
                        {QStringLiteral("showHighPriority"), showHighPriority},
                        {QStringLiteral("showAllTasks"), showAllTasks},
                        {QStringLiteral("showCompleted"), showCompleted}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<TodoistAccountSettings> TodoistAccountSettings::fromJson(const QByteArray& data)
{
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    const QJsonValue values[] = {
        o.value(QStringLiteral("showDueToday")), o.value(QStringLiteral("showHighPriority")),
        o.value(QStringLiteral("showAllTasks")), o.value(QStringLiteral("showCompleted"))};
    for (const QJsonValue& v : values) {
        if (!v.isBool())
            return std::nullopt;
    }
    return TodoistAccountSettings{values[0].toBool(), values[1].toBool(), values[2].toBool(),
                                  values[3].toBool()};
}

} // namespace ovra
