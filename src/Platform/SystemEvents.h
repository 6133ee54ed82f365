#pragma once

#include <QObject>

namespace ovra {

/// Tells when the user comes back to the machine, and when the secret store may answer again.
/// This base only carries the signals, so tests emit them directly; DBusSystemEvents emits them
/// from the desktop's own events.
class SystemEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    /// The machine woke from sleep.
    void woke();
    /// The user's session became the active one again (after switching users).
    void sessionBecameActive();
    /// The screen was unlocked, or the screen saver ended.
    void screenUnlocked();
    /// The secret service appeared on the bus, or one of its collections changed (unlocked,
    /// say): what it refused before may succeed now.
    void secretStoreMayAnswer();
};

} // namespace ovra
