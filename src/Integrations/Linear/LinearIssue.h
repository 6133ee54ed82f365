#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QTimeZone>
#include <optional>

namespace ovra {

/// A workflow state of an issue.
struct LinearState
{
    QString id;
    QString name;
    /// "started", "unstarted", ...; the queries leave out "completed" and "canceled".
    QString type;
    std::optional<double> position;
    friend bool operator==(const LinearState&, const LinearState&) = default;
};

struct LinearProject
{
    QString id;
    QString name;
    friend bool operator==(const LinearProject&, const LinearProject&) = default;
};

struct LinearTeam
{
    QString id;
    QString name;
    QString key;
    friend bool operator==(const LinearTeam&, const LinearTeam&) = default;
};

struct LinearUser
{
    QString id;
    std::optional<QString> name;
    std::optional<QString> email;
    /// The name, else the e-mail, else the id.
    QString label() const { return name.value_or(email.value_or(id)); }
    friend bool operator==(const LinearUser&, const LinearUser&) = default;
};

struct LinearComments
{
    struct Comment
    {
        QString id;
        QString body;
        QDateTime createdAt;
        std::optional<LinearUser> user;
        friend bool operator==(const Comment&, const Comment&) = default;
    };
    QList<Comment> nodes;
    friend bool operator==(const LinearComments&, const LinearComments&) = default;
};

struct LinearSubscribers
{
    /// Subscribed users' ids.
    QStringList nodes;
    friend bool operator==(const LinearSubscribers&, const LinearSubscribers&) = default;
};

/// One open Linear issue as the GraphQL replies carry it.
struct LinearIssue
{
    QString id;
    /// The short key, "ENG-12".
    QString identifier;
    QString title;
    std::optional<QString> description;
    /// 0 no priority, 1 urgent, 2 high, 3 medium, 4 low.
    qint64 priority = 0;
    std::optional<QString> priorityLabel;
    QString url;
    QDateTime createdAt;
    QDateTime updatedAt;
    /// "yyyy-MM-dd", as Linear sends it.
    std::optional<QString> dueDate;
    std::optional<LinearState> state;
    std::optional<LinearProject> project;
    std::optional<LinearTeam> team;
    std::optional<LinearUser> assignee;
    std::optional<LinearUser> creator;
    /// Only in the assigned-issues reply.
    std::optional<LinearComments> comments;
    /// Only in the involved-issues reply.
    std::optional<LinearSubscribers> subscribers;

    /// The due day as the start of that day on the user's calendar (`zone`); none when absent
    /// or not a day.
    std::optional<QDateTime> parsedDueDate(const QTimeZone& zone) const;

    /// Throws DecodeError on a missing, null or mistyped required key or an unreadable date.
    static LinearIssue fromJson(const QJsonObject& o);

    friend bool operator==(const LinearIssue&, const LinearIssue&) = default;
};

} // namespace ovra
