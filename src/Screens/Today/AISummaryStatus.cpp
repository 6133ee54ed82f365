#include "AISummaryStatus.h"

namespace ovra {

QString AISummaryStatus::name() const
{
    switch (kind) {
    case Kind::loading:
        return QStringLiteral("loading");
    case Kind::pending:
        return QStringLiteral("pending");
    case Kind::completed:
        return QStringLiteral("completed");
    case Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace ovra
