#include "CompletedTodayText.h"

namespace ovra {

QString completedTodayText(qint64 count)
{
    if (count == 0)
        return QStringLiteral(
            "Nothing completed yet today. That's okay \u2014 start when you're ready.");
    if (count == 1)
        return QStringLiteral("You handled 1 thing today.");
    return QStringLiteral("You handled ") + QString::number(count) +
           QStringLiteral(" things today.");
}

} // namespace ovra
