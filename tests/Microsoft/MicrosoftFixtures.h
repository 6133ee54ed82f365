#pragma once

// Shared records of the Microsoft tests: one connected account and small builders of Graph
// records.

#include "Json.h"
#include "MicrosoftAccount.h"
#include "MicrosoftFetchResult.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ovra::test {

inline MicrosoftAccount microsoftAccount(std::optional<QStringList> services = std::nullopt)
{
    MicrosoftAccount a;
    a.id = QUuid(QStringLiteral("{0b2c6a4e-6a55-4d3e-9a55-4d3e9a554d3e}"));
    a.userId = QUuid::createUuid();
    a.serviceUserId = QStringLiteral("u-7");
    a.serviceUserName = QStringLiteral("Ann Example");
    a.serviceUserEmail = QStringLiteral("ann@contoso.com");
    if (services)
        a.metadata = MicrosoftAccount::MicrosoftMetadata{{}, {}, {}, services};
    a.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc());
    a.updatedAt = a.createdAt;
    return a;
}

inline OutlookMessage message(const QString& id, std::optional<bool> isRead = false)
{
    OutlookMessage m;
    m.id = id;
    m.isRead = isRead;
    m.receivedDateTime = QDateTime(QDate(2024, 3, 29), QTime(9, 0), QTimeZone::utc());
    return m;
}

inline MSCalendarEvent event(const QString& id, const QString& startUtc)
{
    MSCalendarEvent e;
    e.id = id;
    e.start = {startUtc, QStringLiteral("UTC")};
    e.end = e.start;
    return e;
}

inline QJsonObject messageJson(const QString& id)
{
    return {{"id", id}, {"receivedDateTime", "2024-03-29T09:00:00Z"}, {"isRead", false}};
}

inline QJsonObject eventJson(const QString& id)
{
    return {
        {"id", id},
        {"start", QJsonObject{{"dateTime", "2024-03-30T09:00:00.0000000"}, {"timeZone", "UTC"}}},
        {"end", QJsonObject{{"dateTime", "2024-03-30T10:00:00.0000000"}, {"timeZone", "UTC"}}}};
}

inline QJsonObject chatJson(const QString& id)
{
    return {{"id", id},
            {"chatType", "oneOnOne"},
            {"lastMessagePreview",
             QJsonObject{{"createdDateTime", "2024-03-29T11:00:00Z"},
                         {"from", QJsonObject{{"user", QJsonObject{{"displayName", "Bo"}}}}},
                         {"body", QJsonObject{{"content", "ping"}}}}}};
}

inline QJsonDocument valueList(const QJsonArray& items)
{
    return QJsonDocument(QJsonObject{{"value", items}});
}

} // namespace ovra::test
