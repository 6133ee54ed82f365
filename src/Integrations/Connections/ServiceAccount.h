#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace ovra {

/// One row of a task service's connections table without its token: the service's user the
/// account is connected as.
struct ServiceAccount
{
    QUuid id;
    QUuid userId;
    QString serviceUserId;
    std::optional<QString> serviceUserName;
    std::optional<QString> serviceUserEmail;
    std::optional<QString> tokenType;
    std::optional<QString> scope;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastSyncAt;

    /// The user's name, else the e-mail, else the service's user id.
    QString label() const
    {
        return serviceUserName.value_or(serviceUserEmail.value_or(serviceUserId));
    }
    /// The row's columns, the user's named after `service` ("todoist" reads todoist_user_id,
    /// todoist_user_name and todoist_user_email). Throws DecodeError on a missing, null or
    /// mistyped required column.
    static ServiceAccount fromJson(const QJsonObject& o, const QString& service);

    friend bool operator==(const ServiceAccount&, const ServiceAccount&) = default;
};

} // namespace ovra
