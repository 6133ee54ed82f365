#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace ovra {

/// Free text written on an item, or on its own (a standalone note).
struct SignalNote
{
    /// Upper-case UUID text.
    QString id;
    /// The item's id; absent for a standalone note.
    std::optional<QString> signalId;
    std::optional<QString> signalTitle;
    std::optional<QUrl> signalUrl;
    QString text;
    QDateTime createdAt;
    QDateTime updatedAt;
    /// The reminder made from this note.
    std::optional<QString> reminderId;

    /// Absent optionals left out, dates as seconds since 2001-01-01, the URL as its text.
    QJsonObject toJson() const;
    /// Needs id, text and createdAt; a missing updatedAt reads as createdAt. Throws DecodeError.
    static SignalNote fromJson(const QJsonObject& object);

    bool operator==(const SignalNote&) const = default;
};

} // namespace ovra
