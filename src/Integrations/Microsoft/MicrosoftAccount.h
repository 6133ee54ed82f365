#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace ovra {

/// One row of `microsoft_connections` without its tokens: a connected Microsoft 365 account
/// serving Outlook (mail and calendar) and Teams as its enabled services say.
struct MicrosoftAccount
{
    struct MicrosoftMetadata
    {
        /// As the back end wrote it; never parsed.
        std::optional<QString> connectedAt;
        std::optional<QString> jobTitle;
        std::optional<QString> officeLocation;
        /// "outlook" and/or "teams".
        std::optional<QStringList> enabledServices;

        static MicrosoftMetadata fromJson(const QJsonObject& o);
        friend bool operator==(const MicrosoftMetadata&, const MicrosoftMetadata&) = default;
    };

    /// What a connection without a services list has on.
    static QStringList defaultServices();

    QUuid id;
    QUuid userId;
    QString microsoftUserId;
    std::optional<QString> microsoftUserName;
    std::optional<QString> microsoftUserEmail;
    std::optional<QString> tokenType;
    std::optional<QString> scope;
    std::optional<QDateTime> expiresAt;
    std::optional<MicrosoftMetadata> metadata;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastSyncAt;

    /// The enabled services, the default list applied.
    QStringList enabledServices() const;
    /// Name, else e-mail, else the Microsoft user id.
    QString label() const;
    /// Throws DecodeError on a missing or mistyped required field.
    static MicrosoftAccount fromJson(const QJsonObject& o);

    friend bool operator==(const MicrosoftAccount&, const MicrosoftAccount&) = default;
};

} // namespace ovra
