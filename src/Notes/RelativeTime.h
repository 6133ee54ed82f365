#pragma once

#include <QDateTime>
#include <QString>

namespace ovra::notes {

/// How long ago (or how far ahead) `t` is from `now`, in its largest whole unit: "3 minutes
/// ago", "in 2 days"; abbreviated: "3 min. ago", "in 2 days".
QString relativeTime(const QDateTime& t, const QDateTime& now, bool abbreviated);

} // namespace ovra::notes
