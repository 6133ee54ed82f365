#pragma once

#include <QString>

namespace ovra {

/// A notification as the desktop's notification service numbers it. Services number afresh
/// each time they start (every login, a restart), so the id means something only to the
/// instance that gave it, named in `service`.
struct DesktopNotificationId
{
    /// The service instance that gave the id; empty when it is not known.
    QString service;
    uint id = 0;

    bool operator==(const DesktopNotificationId&) const = default;
};

} // namespace ovra
