#include "MessageIntent.h"

namespace ovra {
namespace {

struct IntentInfo
{
    MessageIntent intent;
    const char* raw;
    const char* context;
    int adjustment;
};

constexpr IntentInfo kIntents[] = {
    {MessageIntent::directRequest, "directRequest", "Contains a direct request", 50},
    {MessageIntent::waitingOnYou, "waitingOnYou", "Someone is waiting on you", 60},
    {MessageIntent::fyiNoAction, "fyiNoAction", "Informational only", -30},
    {MessageIntent::scheduling, "scheduling", "Meeting coordination", 40},
    {MessageIntent::delegationAway, "delegationAway", "Being handled by others", -40},
    {MessageIntent::socialNiceties, "socialNiceties", "Social acknowledgment", -50},
    {MessageIntent::unclear, "unclear", nullptr, 0},
};

const IntentInfo& info(MessageIntent intent)
{
    return kIntents[int(intent)];
}

} // namespace

QString rawValue(MessageIntent intent)
{
    return QString::fromLatin1(info(intent).raw);
}

std::optional<MessageIntent> messageIntentFromRawValue(const QString& raw)
{
    for (const IntentInfo& entry : kIntents) {
        if (raw == QLatin1String(entry.raw))
            return entry.intent;
    }
    return std::nullopt;
}

const QList<MessageIntent>& allMessageIntents()
{
    static const QList<MessageIntent> all = [] {
        QList<MessageIntent> list;
        for (const IntentInfo& entry : kIntents)
            list.append(entry.intent);
        return list;
    }();
    return all;
}

std::optional<QString> contextText(MessageIntent intent)
{
    if (!info(intent).context)
        return std::nullopt;
    return QString::fromLatin1(info(intent).context);
}

int scoreAdjustment(MessageIntent intent)
{
    return info(intent).adjustment;
}

MessageIntent messageIntentFromAPIString(const QString& label)
{
    const QString folded = label.toLower().remove(QLatin1Char('_'));
    static const QHash<QString, MessageIntent> labels = {
        {QStringLiteral("directrequest"), MessageIntent::directRequest},
        {QStringLiteral("waitingonyou"), MessageIntent::waitingOnYou},
        {QStringLiteral("fyinoaction"), MessageIntent::fyiNoAction},
        {QStringLiteral("fyi"), MessageIntent::fyiNoAction},
        {QStringLiteral("scheduling"), MessageIntent::scheduling},
        {QStringLiteral("delegationaway"), MessageIntent::delegationAway},
        {QStringLiteral("socialniceties"), MessageIntent::socialNiceties},
    };
    return labels.value(folded, MessageIntent::unclear);
}

} // namespace ovra
