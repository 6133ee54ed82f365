#pragma once

#include "DecisionKey.h"
#include "DecisionType.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace ovra {

/// One act of the user on an item. Title, snippet and participants are copied so the decision
/// keeps them whatever later syncs deliver.
struct Decision
{
    QUuid id;
    DecisionKey key;
    DecisionType type = DecisionType::done;
    QDateTime timestamp;
    std::optional<QDateTime> snoozeUntil;
    std::optional<QString> reminderId;
    QString signalTitle;
    std::optional<QString> signalSnippet;
    QStringList participants;

    /// Field names as keys, absent optionals left out, dates as seconds since 2001-01-01.
    QJsonObject toJson() const;
    /// Throws DecodeError on a missing/null required field, a wrong type, an unknown type or
    /// source, or an id that is not a UUID.
    static Decision fromJson(const QJsonObject& object);
};

} // namespace ovra
