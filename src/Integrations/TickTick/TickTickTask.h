#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace ovra {

/// One checklist entry of a TickTick task; status 1 is done.
struct TickTickChecklistItem
{
    std::optional<QString> id;
    QString title;
    qint64 status = 0;
    std::optional<qint64> sortOrder;
    friend bool operator==(const TickTickChecklistItem&, const TickTickChecklistItem&) = default;
};

/// One task of a TickTick project or of the inbox.
struct TickTickTask
{
    static constexpr qint64 kCompleted = 2;

    QString id;
    QString projectId;
    QString title;
    std::optional<QString> content;
    std::optional<QString> desc;
    /// 5 high, 3 medium, 1 low.
    qint64 priority = 0;
    qint64 status = 0;
    std::optional<QString> startDate;
    std::optional<QString> dueDate;
    std::optional<QString> timeZone;
    std::optional<bool> isAllDay;
    std::optional<QString> reminder;
    std::optional<QString> repeatFlag;
    std::optional<qint64> sortOrder;
    std::optional<QList<TickTickChecklistItem>> items;
    std::optional<qint64> progress;
    std::optional<QString> modifiedTime;
    std::optional<QString> createdTime;
    std::optional<QString> completedTime;
    std::optional<QStringList> tags;

    bool isOpen() const { return status != kCompleted; }
    /// The content when not empty, else the description when not empty.
    std::optional<QString> effectiveContent() const;
    /// TickTick's date texts: RFC 3339 or "2019-11-13T03:00:00+0000"; a bare day is the start of
    /// that day in `dayZone`. None when no form fits.
    static std::optional<QDateTime> parseDate(const QString& text, const QTimeZone& dayZone);
    /// When the task is due. An all-day task is due from the start of its own calendar day (the
    /// day `dueDate` falls on in the task's `timeZone`), taken as that day in `userZone`.
    std::optional<QDateTime> dueMoment(const QTimeZone& userZone) const;

    /// Throws DecodeError on a missing, null or mistyped required key.
    static TickTickTask fromJson(const QJsonObject& o);
    /// The "tasks" of a project's (or the inbox's) data reply; none there is an empty list.
    static QList<TickTickTask> listFromProjectData(const QJsonObject& o);

    friend bool operator==(const TickTickTask&, const TickTickTask&) = default;
};

} // namespace ovra
