#pragma once

#include "ItemSource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovra {

struct Decision;

/// One item handled today, as the evening report lists it.
struct CompletedItem
{
    /// The decision's id, upper-case with hyphens.
    QString id;
    QString title;
    ItemSource source = ItemSource::gmail;
    QDateTime completedAt;
    /// Why the item mattered; rows made from decisions leave it empty.
    QString reason;
    std::optional<QString> snippet;
    QStringList participants;
    /// When the item was received; rows made from decisions have none.
    std::optional<QDateTime> originalTimestamp;

    /// The row of `decision`: sources other than the four kinds of ItemSource read as gmail.
    static CompletedItem fromDecision(const Decision& decision);

    /// Field names as members, source by raw value, dates as seconds since 2001-01-01, absent
    /// optionals left out.
    QJsonObject toJson() const;
    /// Throws DecodeError on a missing or mistyped required member or an unknown source.
    static CompletedItem fromJson(const QJsonObject& object);

    friend bool operator==(const CompletedItem&, const CompletedItem&) = default;
};

} // namespace ovra
