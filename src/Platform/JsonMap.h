#pragma once

#include "Json.h"

#include <QHash>

namespace ovra::json {

/// Decodes every member's value with `decode`, by the member's name; one bad member fails the
/// whole object. A value that is not an object fails with the member's name as the path; the
/// decoder's own errors pass unchanged.
template <typename T, typename F> QHash<QString, T> decodeObject(const QJsonObject& o, F decode)
{
    QHash<QString, T> out;
    out.reserve(o.size());
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isObject())
            throw DecodeError(it.key(), QStringLiteral("entry is not an object"));
        out.insert(it.key(), decode(it.value().toObject()));
    }
    return out;
}

} // namespace ovra::json
