#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace ovra {

/// A connected Google account of this machine, as far as the cloud copy reads and writes it.
struct GoogleAccount
{
    QUuid id;
    /// Google's user id.
    QString providerUserId;
    std::optional<QString> email;
    std::optional<QString> displayName;
    bool isEnabled = true;

    friend bool operator==(const GoogleAccount&, const GoogleAccount&) = default;
};

} // namespace ovra
