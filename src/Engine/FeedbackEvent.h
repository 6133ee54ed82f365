#pragma once

#include "MessageIntent.h"
#include "UserAction.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace ovra {

/// One surfaced item and what became of it; open while `action` is absent.
struct FeedbackEvent
{
    QUuid id;
    QString signalId;
    QString sender;
    std::optional<MessageIntent> intent;
    int scoreWhenSurfaced = 0;
    QDateTime surfacedAt;
    std::optional<UserAction> action;
    std::optional<QDateTime> actionAt;

    bool isOpen() const { return !action.has_value(); }

    /// Dates as ISO 8601 text; absent optionals left out.
    QJsonObject toJson() const;
    /// Throws DecodeError on a missing key, a bad date or an unknown intent or action.
    static FeedbackEvent fromJson(const QJsonObject& object);

    friend bool operator==(const FeedbackEvent& a, const FeedbackEvent& b) = default;
};

} // namespace ovra
