#pragma once

#include <QString>

namespace ovra {

/// The one-line count of today's handled items that the evening report and the streak views
/// show.
QString completedTodayText(qint64 count);

} // namespace ovra
