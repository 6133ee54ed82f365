#include "RealtimeChange.h"

namespace ovra {

std::optional<RealtimeChange> RealtimeChange::fromJson(const QJsonObject& data)
{
    RealtimeChange change;
    const QString type = data.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("INSERT"))
        change.type = Type::Insert;
    else if (type == QLatin1String("UPDATE"))
        change.type = Type::Update;
    else if (type == QLatin1String("DELETE"))
        change.type = Type::Delete;
    else
        return std::nullopt;
    change.schema = data.value(QStringLiteral("schema")).toString();
    change.table = data.value(QStringLiteral("table")).toString();
    change.record = data.value(QStringLiteral("record")).toObject();
    change.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    return change;
}

QString RealtimeChange::typeName(Type type)
{
    switch (type) {
    case Type::Insert:
        return QStringLiteral("INSERT");
    case Type::Update:
        return QStringLiteral("UPDATE");
    case Type::Delete:
        return QStringLiteral("DELETE");
    }
    return {};
}

} // namespace ovra
