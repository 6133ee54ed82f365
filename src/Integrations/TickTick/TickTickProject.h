#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// One project (list) of a TickTick account.
struct TickTickProject
{
    QString id;
    QString name;
    std::optional<QString> color;
    std::optional<qint64> sortOrder;
    std::optional<QString> viewMode;
    std::optional<QString> permission;
    std::optional<QString> kind;

    /// Throws DecodeError on a missing, null or mistyped required key.
    static TickTickProject fromJson(const QJsonObject& o);

    friend bool operator==(const TickTickProject&, const TickTickProject&) = default;
};

} // namespace ovra
