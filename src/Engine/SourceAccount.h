#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ovra {

/// One connected account of an integration as the engine sees it: what names it in health
/// keys and log lines, and what the health summary reads.
struct SourceAccount
{
    /// Account, workspace, organisation or user id; UUIDs as upper-case text with hyphens.
    QString id;
    /// Display, team, workspace, organisation or user name.
    std::optional<QString> name;
    std::optional<QString> email;
    bool isEnabled = true;
    /// The integration's own status case name ("ok", "needsReauth", ...), for the listing line.
    QString status = QStringLiteral("ok");
    /// The account's last successful sync as the integration stores it.
    std::optional<QDateTime> lastSyncAt;
};

} // namespace ovra
