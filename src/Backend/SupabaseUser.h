#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

namespace ovra {

/// A user as the auth service reports it.
struct SupabaseUser
{
    QUuid id;
    std::optional<QString> email;
    /// Everything else the service sent, kept so a stored session round-trips unchanged.
    QJsonObject raw;

    /// Upper-case UUID text, the form used in filters, rows and per-user keys.
    QString idString() const;

    /// Throws DecodeError when "id" is missing or not a UUID.
    static SupabaseUser fromJson(const QJsonObject& o);
    QJsonObject toJson() const;

    bool operator==(const SupabaseUser& other) const
    {
        return id == other.id && email == other.email;
    }
};

} // namespace ovra

Q_DECLARE_METATYPE(ovra::SupabaseUser)
