#include "SignalNote.h"

#include "Json.h"

namespace ovra {

QJsonObject SignalNote::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("createdAt"), json::encodeDate(createdAt)},
                  {QStringLiteral("updatedAt"), json::encodeDate(updatedAt)}};
    json::putOptional(o, QStringLiteral("signalId"), signalId);
    json::putOptional(o, QStringLiteral("signalTitle"), signalTitle);
    json::putOptional(o, QStringLiteral("signalUrl"), signalUrl,
                      [](const QUrl& url) { return url.toString(QUrl::FullyEncoded); });
    json::putOptional(o, QStringLiteral("reminderId"), reminderId);
    return o;
}

SignalNote SignalNote::fromJson(const QJsonObject& o)
{
    SignalNote n;
    n.id = json::requireString(o, QStringLiteral("id"));
    n.text = json::requireString(o, QStringLiteral("text"));
    n.createdAt = json::requireDate(o, QStringLiteral("createdAt"));
    n.updatedAt = json::optionalDate(o, QStringLiteral("updatedAt")).value_or(n.createdAt);
    n.signalId = json::optionalString(o, QStringLiteral("signalId"));
    n.signalTitle = json::optionalString(o, QStringLiteral("signalTitle"));
    if (const auto url = json::optionalString(o, QStringLiteral("signalUrl")))
        n.signalUrl = QUrl(*url, QUrl::StrictMode);
    n.reminderId = json::optionalString(o, QStringLiteral("reminderId"));
    return n;
}

} // namespace ovra
