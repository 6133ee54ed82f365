#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// What the engine has learned about one sender.
struct SenderProfile
{
    QString identifier;
    int repliedCount = 0;
    int ignoredCount = 0;
    /// Items of this sender counted so far (surfaced or ignored).
    int totalCount = 0;
    std::optional<double> avgReplyTimeSeconds;
    std::optional<QDateTime> lastInteraction;
    bool isContact = false;
    bool hasMet = false;

    /// 1.0 without history, moving towards the sender's base value over five items; 0.2 to 2.5.
    double scoreMultiplier() const;
    /// The sender sentence ("You rarely engage with this sender"), none when nothing to say.
    std::optional<QString> contextText() const;

    /// Dates as seconds since 2001-01-01; absent optionals left out.
    QJsonObject toJson() const;
    /// Throws DecodeError when one of the six required keys is missing.
    static SenderProfile fromJson(const QJsonObject& object);

    friend bool operator==(const SenderProfile& a, const SenderProfile& b) = default;
};

} // namespace ovra
