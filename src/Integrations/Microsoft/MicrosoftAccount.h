#pragma once

#include "ServiceAccount.h"

#include <QStringList>

namespace ovra {

/// One row of `microsoft_connections` without its tokens: a connected Microsoft 365 account
/// serving Outlook (mail and calendar) and Teams as its enabled services say.
struct MicrosoftAccount : ServiceAccount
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

    std::optional<QDateTime> expiresAt;
    std::optional<MicrosoftMetadata> metadata;

    /// The enabled services, the default list applied.
    QStringList enabledServices() const;
    /// Throws DecodeError on a missing or mistyped required field.
    static MicrosoftAccount fromJson(const QJsonObject& o);

    friend bool operator==(const MicrosoftAccount&, const MicrosoftAccount&) = default;
};

} // namespace ovra
