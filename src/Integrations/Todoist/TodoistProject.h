#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// One project of Todoist's project list.
struct TodoistProject
{
    QString id;
    QString name;
    std::optional<QString> color;
    std::optional<QString> parentId;
    std::optional<qint64> order;
    std::optional<qint64> commentCount;
    bool isShared = false;
    bool isFavorite = false;
    bool isInboxProject = false;
    bool isTeamInbox = false;
    std::optional<QString> viewStyle;
    QString url;

    /// Throws DecodeError on a missing, null or mistyped required key.
    static TodoistProject fromJson(const QJsonObject& o);
    /// Every present field under its key; absent ones are left out.
    QJsonObject toJson() const;

    friend bool operator==(const TodoistProject&, const TodoistProject&) = default;
};

} // namespace ovra
