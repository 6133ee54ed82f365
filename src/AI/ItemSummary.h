#pragma once

#include "Citation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace ovra {

/// Why one item needs the user, in plain sentences, with the item cited and its key dates.
struct ItemSummary
{
    struct KeyTimestamp
    {
        QString label;
        QDateTime date;
        bool operator==(const KeyTimestamp&) const = default;
    };

    QString text;
    /// Exactly one: the item itself.
    QList<Citation> citations;
    QStringList participants;
    QList<KeyTimestamp> keyTimestamps;
};

} // namespace ovra
