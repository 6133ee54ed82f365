#pragma once

#include "MessageIntent.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

struct Signal;

/// How a focus item's score was made.
struct ScoringBreakdown
{
    int baseScore = 0;
    int intentAdjustment = 0;
    double senderMultiplier = 1.0;
    int finalScore = 0;
    std::optional<QString> senderContext;
    std::optional<QString> intentContext;
    std::optional<MessageIntent> intent;

    /// The explanation line: base reason, intent context and "(sender context)" joined by
    /// " - ", or "Surfaced based on recent activity" when there is nothing to say.
    QString whyItMatters(const Signal& signal, const QString& baseReason) const;

    /// Absent optionals are left out.
    QJsonObject toJson() const;
    /// Throws DecodeError when a required key is missing or an intent is unknown.
    static ScoringBreakdown fromJson(const QJsonObject& object);

    friend bool operator==(const ScoringBreakdown& a, const ScoringBreakdown& b) = default;
};

} // namespace ovra
