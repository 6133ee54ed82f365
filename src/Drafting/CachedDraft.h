#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// The composer's fields as they stood after the last AI generation for one item.
struct CachedDraft
{
    QString to;
    std::optional<QString> cc;
    QString subject;
    QString body;

    /// Field names as members; an absent cc is left out.
    QJsonObject toJson() const;
    /// Throws DecodeError when a required member is missing or of another type.
    static CachedDraft fromJson(const QJsonObject& object);

    friend bool operator==(const CachedDraft&, const CachedDraft&) = default;
};

} // namespace ovra
