#include "NotionPage.h"

#include "Json.h"
#include "NotionReply.h"
#include "ServiceDate.h"
#include "ServiceReply.h"

namespace ovra {

using json::optionalBool;
using json::optionalString;
using serviceReply::optionalList;
using serviceReply::optionalRecord;

const QStringList NotionPage::titlePropertyNames{QStringLiteral("Name"),  QStringLiteral("Title"),
                                                 QStringLiteral("Task"),  QStringLiteral("name"),
                                                 QStringLiteral("title"), QStringLiteral("task"),
                                                 QStringLiteral("Page"),  QStringLiteral("page")};
const QStringList NotionPage::assigneePropertyNames{
    QStringLiteral("Assignee"), QStringLiteral("Assigned"), QStringLiteral("Owner"),
    QStringLiteral("assignee"), QStringLiteral("assigned"), QStringLiteral("owner"),
    QStringLiteral("Person"),   QStringLiteral("Assign"),   QStringLiteral("assign")};
const QStringList NotionPage::duePropertyNames{
    QStringLiteral("Due"),      QStringLiteral("Due date"), QStringLiteral("Due Date"),
    QStringLiteral("Deadline"), QStringLiteral("Date"),     QStringLiteral("due"),
    QStringLiteral("due date"), QStringLiteral("due_date"), QStringLiteral("deadline"),
    QStringLiteral("date")};
const QStringList NotionPage::statusPropertyNames{QStringLiteral("Status"), QStringLiteral("State"),
                                                  QStringLiteral("status"),
                                                  QStringLiteral("state")};

NotionRichText NotionRichText::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("plain_text"))};
}

QString NotionRichText::join(const QList<NotionRichText>& pieces)
{
    QString text;
    for (const NotionRichText& piece : pieces)
        text += piece.plainText.value_or(QString());
    return text;
}

NotionPerson NotionPerson::fromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("id")), optionalString(o, QStringLiteral("name")),
            optionalString(o, QStringLiteral("avatar_url"))};
}

NotionDateValue NotionDateValue::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("start")), optionalString(o, QStringLiteral("end"))};
}

NotionOptionValue NotionOptionValue::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("name"))};
}

NotionProperty NotionProperty::fromJson(const QJsonObject& o)
{
    NotionProperty p;
    p.type = optionalString(o, QStringLiteral("type"));
    p.title = optionalList<NotionRichText>(o, QStringLiteral("title"), &NotionRichText::fromJson);
    p.richText =
        optionalList<NotionRichText>(o, QStringLiteral("rich_text"), &NotionRichText::fromJson);
    p.date = optionalRecord<NotionDateValue>(o, QStringLiteral("date"), &NotionDateValue::fromJson);
    p.select = optionalRecord<NotionSelectValue>(o, QStringLiteral("select"),
                                                 &NotionOptionValue::fromJson);
    p.status = optionalRecord<NotionStatusValue>(o, QStringLiteral("status"),
                                                 &NotionOptionValue::fromJson);
    p.people = optionalList<NotionPerson>(o, QStringLiteral("people"), &NotionPerson::fromJson);
    p.checkbox = optionalBool(o, QStringLiteral("checkbox"));
    return p;
}

NotionParent NotionParent::fromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("type")),
            optionalString(o, QStringLiteral("database_id")),
            optionalString(o, QStringLiteral("page_id"))};
}

NotionPage NotionPage::fromJson(const QJsonObject& o)
{
    NotionPage page;
    page.id = json::requireString(o, QStringLiteral("id"));
    page.createdTime = notionReply::optionalTime(o, QStringLiteral("created_time"));
    page.lastEditedTime = notionReply::optionalTime(o, QStringLiteral("last_edited_time"));
    page.url = optionalString(o, QStringLiteral("url"));
    const QJsonValue properties = o.value(QStringLiteral("properties"));
    if (properties.isObject()) {
        QMap<QString, NotionProperty> map;
        const QJsonObject object = properties.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it->isObject())
                throw DecodeError(QStringLiteral("properties.") + it.key(),
                                  QStringLiteral("not an object"));
            try {
                map.insert(it.key(), NotionProperty::fromJson(it->toObject()));
            } catch (const DecodeError& e) {
                throw DecodeError(QStringLiteral("properties.") + it.key() + QLatin1Char('.') +
                                      e.path,
                                  e.message);
            }
        }
        page.properties = std::move(map);
    } else if (!properties.isUndefined() && !properties.isNull()) {
        throw DecodeError(QStringLiteral("properties"), QStringLiteral("not an object"));
    }
    page.parent =
        optionalRecord<NotionParent>(o, QStringLiteral("parent"), &NotionParent::fromJson);
    return page;
}

const NotionProperty* NotionPage::property(const QString& name) const
{
    if (!properties)
        return nullptr;
    const auto it = properties->constFind(name);
    return it == properties->constEnd() ? nullptr : &*it;
}

QString NotionPage::title() const
{
    for (const QString& name : titlePropertyNames) {
        if (const NotionProperty* p = property(name); p && p->title)
            return NotionRichText::join(*p->title);
    }
    if (properties) {
        // Any title-typed column under another name, in the map's (alphabetical) order.
        for (const NotionProperty& p : *properties) {
            if (!p.title)
                continue;
            if (const QString text = NotionRichText::join(*p.title); !text.isEmpty())
                return text;
        }
    }
    return QStringLiteral("Untitled");
}

std::optional<QString> NotionPage::assignee() const
{
    for (const QString& name : assigneePropertyNames) {
        const NotionProperty* p = property(name);
        if (!p || !p->people || p->people->isEmpty())
            continue;
        const NotionPerson& first = p->people->first();
        return first.name.value_or(first.id);
    }
    return std::nullopt;
}

std::optional<QString> NotionPage::status() const
{
    for (const QString& name : statusPropertyNames) {
        const NotionProperty* p = property(name);
        if (!p)
            continue;
        if (p->status && p->status->name)
            return p->status->name;
        if (p->select && p->select->name)
            return p->select->name;
    }
    return std::nullopt;
}

std::optional<QDateTime> NotionPage::dueDate(const QTimeZone& zone) const
{
    for (const QString& name : duePropertyNames) {
        const NotionProperty* p = property(name);
        if (!p || !p->date || !p->date->start)
            continue;
        if (auto due = serviceDate::parse(*p->date->start, zone))
            return due;
    }
    return std::nullopt;
}

const QList<NotionPerson>* NotionPage::assigneeList() const
{
    for (const QString& name : assigneePropertyNames) {
        if (const NotionProperty* p = property(name); p && p->people)
            return &*p->people;
    }
    return nullptr;
}

QStringList NotionPage::assigneeIds() const
{
    QStringList ids;
    if (const QList<NotionPerson>* people = assigneeList()) {
        for (const NotionPerson& person : *people)
            ids.append(person.id);
    }
    return ids;
}

QStringList NotionPage::assigneeNames() const
{
    QStringList names;
    if (const QList<NotionPerson>* people = assigneeList()) {
        for (const NotionPerson& person : *people) {
            if (person.name)
                names.append(*person.name);
        }
    }
    return names;
}

} // namespace ovra
