#pragma once

#include "Decision.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace ovra {

/// One row of the History search: a held item, its own link, and the user's decision on it.
struct SearchResult
{
    /// The item's decision key as its stable string.
    QString id;
    QString title;
    std::optional<QString> snippet;
    /// Symbol name of the item's source.
    QString sourceIcon;
    std::optional<QUrl> url;
    std::optional<Decision> decision;
};

} // namespace ovra
