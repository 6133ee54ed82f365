#pragma once

#include "MessageIntent.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// An intent with its confidence and, where found, a deadline and the request itself.
struct ClassificationResult
{
    MessageIntent intent = MessageIntent::unclear;
    /// 0.0 to 1.0.
    double confidence = 0.0;
    std::optional<QDateTime> extractedDeadline;
    /// Model answers only.
    std::optional<QString> extractedAsk;
    QDateTime classifiedAt;

    /// "Contains a direct request with deadline in 2 days"; none for `unclear` without deadline.
    std::optional<QString> contextText(const QDateTime& now) const;

    /// Dates as ISO 8601 text; absent optionals left out.
    QJsonObject toJson() const;
    /// Throws DecodeError on a missing key, a bad date or an unknown intent.
    static ClassificationResult fromJson(const QJsonObject& object);

    friend bool operator==(const ClassificationResult& a, const ClassificationResult& b) = default;
};

/// `when` relative to `now` in short units ("in 2 days", "in 3 hr.", "5 min. ago").
QString shortRelativeTime(const QDateTime& when, const QDateTime& now);

} // namespace ovra
