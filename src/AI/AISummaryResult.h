#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovra {

/// The AI summary of one item, in the JSON form the prompt asks for and the cache keeps.
struct AISummaryResult
{
    enum class Priority
    {
        low,
        medium,
        high,
    };

    QString oneLiner;
    QString summary;
    QStringList actionItems;
    Priority priority = Priority::medium;
    std::optional<QString> followUpDate;
    double confidence = 0.0;

    static QString rawValue(Priority priority);
    static std::optional<Priority> priorityFromRawValue(const QString& raw);
    static const QList<Priority>& allPriorities();

    /// "follow_up_date" is left out when there is none.
    QJsonObject toJson() const;
    /// Every key but "follow_up_date" is required; throws DecodeError.
    static AISummaryResult fromJson(const QJsonObject& o);

    bool operator==(const AISummaryResult&) const = default;
};

} // namespace ovra
