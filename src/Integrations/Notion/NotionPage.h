#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace ovra {

/// One piece of rich text.
struct NotionRichText
{
    std::optional<QString> plainText;

    static NotionRichText fromJson(const QJsonObject& o);
    /// The pieces' plain texts joined without separator (pieces without one skipped).
    static QString join(const QList<NotionRichText>& pieces);
    friend bool operator==(const NotionRichText&, const NotionRichText&) = default;
};

/// A user in a people property.
struct NotionPerson
{
    QString id;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;

    static NotionPerson fromJson(const QJsonObject& o);
    friend bool operator==(const NotionPerson&, const NotionPerson&) = default;
};

struct NotionDateValue
{
    std::optional<QString> start;
    std::optional<QString> end;

    static NotionDateValue fromJson(const QJsonObject& o);
    friend bool operator==(const NotionDateValue&, const NotionDateValue&) = default;
};

/// A select option or a status, by its name.
struct NotionOptionValue
{
    std::optional<QString> name;

    static NotionOptionValue fromJson(const QJsonObject& o);
    friend bool operator==(const NotionOptionValue&, const NotionOptionValue&) = default;
};
using NotionSelectValue = NotionOptionValue;
using NotionStatusValue = NotionOptionValue;

/// One value of a page's property map; which fields are present depends on `type`.
struct NotionProperty
{
    std::optional<QString> type;
    std::optional<QList<NotionRichText>> title;
    std::optional<QList<NotionRichText>> richText;
    std::optional<NotionDateValue> date;
    std::optional<NotionSelectValue> select;
    std::optional<NotionStatusValue> status;
    std::optional<QList<NotionPerson>> people;
    std::optional<bool> checkbox;

    static NotionProperty fromJson(const QJsonObject& o);
    friend bool operator==(const NotionProperty&, const NotionProperty&) = default;
};

struct NotionParent
{
    std::optional<QString> type;
    std::optional<QString> databaseId;
    std::optional<QString> pageId;

    static NotionParent fromJson(const QJsonObject& o);
    friend bool operator==(const NotionParent&, const NotionParent&) = default;
};

/// A Notion page with its properties, and the look-ups that find a task's title, assignee,
/// status and due date under the column names users commonly give them.
struct NotionPage
{
    static const QStringList titlePropertyNames;
    static const QStringList assigneePropertyNames;
    static const QStringList duePropertyNames;
    static const QStringList statusPropertyNames;

    QString id;
    std::optional<QDateTime> createdTime;
    std::optional<QDateTime> lastEditedTime;
    std::optional<QString> url;
    std::optional<QMap<QString, NotionProperty>> properties;
    std::optional<NotionParent> parent;

    /// Throws DecodeError (a time stamp in no known form: "Cannot decode date: <text>").
    static NotionPage fromJson(const QJsonObject& o);

    /// "Untitled" when no property holds a title.
    QString title() const;
    std::optional<QString> assignee() const;
    std::optional<QString> status() const;
    /// The first listed date property whose start reads as a date; a start without a time is
    /// the start of that day in `zone` (the user's calendar day).
    std::optional<QDateTime> dueDate(const QTimeZone& zone) const;
    QStringList assigneeIds() const;
    QStringList assigneeNames() const;

    friend bool operator==(const NotionPage&, const NotionPage&) = default;

private:
    const NotionProperty* property(const QString& name) const;
    /// The first listed assignee property with a people list (even an empty one).
    const QList<NotionPerson>* assigneeList() const;
};

} // namespace ovra
