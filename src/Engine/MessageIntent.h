#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// What a message wants from the user; the raw value of each case is its name.
enum class MessageIntent
{
    directRequest,
    waitingOnYou,
    fyiNoAction,
    scheduling,
    delegationAway,
    socialNiceties,
    unclear,
};

QString rawValue(MessageIntent intent);
/// Exact, case-sensitive match against the raw values.
std::optional<MessageIntent> messageIntentFromRawValue(const QString& raw);
/// Every case, in declaration order.
const QList<MessageIntent>& allMessageIntents();

/// Text used in context lines ("Contains a direct request"); none for `unclear`.
std::optional<QString> contextText(MessageIntent intent);
/// Points the scorer adds (or takes away) for the intent.
int scoreAdjustment(MessageIntent intent);
/// Label of a model answer ("direct_request", "FYI", ...) to its intent; `unclear` when unknown.
MessageIntent messageIntentFromAPIString(const QString& label);

} // namespace ovra
