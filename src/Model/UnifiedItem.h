#pragma once

#include "ItemSource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace ovra {

/// The older, smaller item record still used by notes, history search and detail views.
struct UnifiedItem
{
    QString id;
    ItemSource source = ItemSource::gmail;
    QString title;
    std::optional<QString> snippet;
    QDateTime timestamp;
    QStringList participants;
    std::optional<QString> threadId;
    std::optional<QUrl> url;
    bool isDirectMention = false;
    bool isDM = false;
    std::optional<QDateTime> deadlineDate;
    std::optional<QDateTime> meetingDate;
    bool requiresResponse = false;

    /// Field names as keys, absent optionals left out, dates as seconds since 2001-01-01.
    QJsonObject toJson() const;
    /// Throws DecodeError on a missing required field, a wrong type or an unknown source.
    static UnifiedItem fromJson(const QJsonObject& object);

    friend bool operator==(const UnifiedItem& a, const UnifiedItem& b) = default;
};

size_t qHash(const UnifiedItem& item, size_t seed = 0);

} // namespace ovra
