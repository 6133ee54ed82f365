#pragma once

// Notion's documented reply shapes, built small: pages with properties, databases, blocks and
// the list envelope.

#include "Json.h"
#include "NotionWorkspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace ovra::test {

inline const QString kNotionSearch = QStringLiteral("/v1/search");

inline QString notionId(int n)
{
    return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0'));
}

inline QJsonObject richText(const QString& text)
{
    return {{"type", "text"}, {"plain_text", text}};
}

inline QJsonObject titleProperty(const QString& text)
{
    return {{"type", "title"}, {"title", QJsonArray{richText(text)}}};
}

inline QJsonObject peopleProperty(const QJsonArray& people)
{
    return {{"type", "people"}, {"people", people}};
}

inline QJsonObject person(const QString& id, const QString& name = {})
{
    QJsonObject p{{"object", "user"}, {"id", id}};
    if (!name.isEmpty())
        p.insert("name", name);
    return p;
}

inline QJsonObject dateProperty(const QString& start)
{
    return {{"type", "date"}, {"date", QJsonObject{{"start", start}, {"end", QJsonValue()}}}};
}

inline QJsonObject statusProperty(const QString& name)
{
    return {{"type", "status"}, {"status", QJsonObject{{"name", name}}}};
}

inline QJsonObject page(const QString& id, const QJsonObject& properties,
                        const QString& edited = QStringLiteral("2024-03-29T10:00:00.000Z"),
                        const QString& databaseId = notionId(900))
{
    return {{"object", "page"},
            {"id", id},
            {"created_time", "2024-03-01T09:00:00.000Z"},
            {"last_edited_time", edited},
            {"url", "https://www.notion.so/" + id},
            {"parent", QJsonObject{{"type", "database_id"}, {"database_id", databaseId}}},
            {"properties", properties}};
}

inline QJsonObject database(const QString& id, const QString& name)
{
    return {{"object", "database"}, {"id", id}, {"title", QJsonArray{richText(name)}}};
}

inline QJsonObject paragraph(const QString& text, const QString& type = QStringLiteral("paragraph"))
{
    return {{"object", "block"},
            {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"type", type},
            {type, QJsonObject{{"rich_text", QJsonArray{richText(text)}}}}};
}

inline QJsonDocument results(const QJsonArray& items)
{
    return QJsonDocument(QJsonObject{{"object", "list"},
                                     {"results", items},
                                     {"has_more", false},
                                     {"next_cursor", QJsonValue()}});
}

inline NotionWorkspace notionWorkspace()
{
    NotionWorkspace w;
    w.id = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
    w.userId = QUuid::createUuid();
    w.notionWorkspaceId = QStringLiteral("ws-acme");
    w.notionWorkspaceName = QStringLiteral("Acme");
    NotionWorkspace::NotionOwner::NotionUser me;
    me.id = QStringLiteral("user-me");
    me.name = QStringLiteral("Ann Example");
    w.owner = NotionWorkspace::NotionOwner{QStringLiteral("user"), me};
    return w;
}

} // namespace ovra::test
