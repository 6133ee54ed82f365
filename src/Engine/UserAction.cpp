#include "UserAction.h"

#include <iterator>

namespace ovra {
namespace {

constexpr const char* kRawValues[] = {"opened",   "repliedQuickly", "repliedSlowly", "snoozed",
                                      "archived", "markedDone",     "ignored"};

} // namespace

QString rawValue(UserAction action)
{
    return QString::fromLatin1(kRawValues[int(action)]);
}

std::optional<UserAction> userActionFromRawValue(const QString& raw)
{
    for (int i = 0; i < int(std::size(kRawValues)); ++i) {
        if (raw == QLatin1String(kRawValues[i]))
            return UserAction(i);
    }
    return std::nullopt;
}

} // namespace ovra
