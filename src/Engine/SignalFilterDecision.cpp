#include "SignalFilterDecision.h"

namespace ovra {

QString rawValue(SignalFilterDecision decision)
{
    switch (decision) {
    case SignalFilterDecision::exclude:
        return QStringLiteral("exclude");
    case SignalFilterDecision::include:
        return QStringLiteral("include");
    case SignalFilterDecision::score:
        break;
    }
    return QStringLiteral("score");
}

std::optional<SignalFilterDecision> signalFilterDecisionFromRawValue(const QString& raw)
{
    for (const auto d : {SignalFilterDecision::exclude, SignalFilterDecision::include,
                         SignalFilterDecision::score}) {
        if (rawValue(d) == raw)
            return d;
    }
    return std::nullopt;
}

} // namespace ovra
