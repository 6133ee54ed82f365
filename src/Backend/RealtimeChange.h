#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// One row change delivered by a realtime channel.
struct RealtimeChange
{
    enum class Type
    {
        Insert,
        Update,
        Delete
    };

    Type type = Type::Insert;
    QString schema;
    QString table;
    /// The row after the change (empty for a delete).
    QJsonObject record;
    /// The row before the change: for a delete at least its key columns.
    QJsonObject oldRecord;

    /// Reads the "data" object of a postgres_changes message.
    static std::optional<RealtimeChange> fromJson(const QJsonObject& data);
    /// "INSERT", "UPDATE" or "DELETE".
    static QString typeName(Type type);
};

} // namespace ovra
