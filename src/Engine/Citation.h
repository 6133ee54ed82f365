#pragma once

#include "ItemSource.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// One item an AI summary was drawn from.
struct Citation
{
    QString id;
    ItemSource source = ItemSource::gmail;
    QString title;
    std::optional<QString> snippet;

    /// An absent snippet is left out.
    QJsonObject toJson() const;
    /// Throws DecodeError on a missing required key or an unknown source.
    static Citation fromJson(const QJsonObject& object);

    friend bool operator==(const Citation& a, const Citation& b) = default;
};

size_t qHash(const Citation& citation, size_t seed = 0);

} // namespace ovra
