#pragma once

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace ovra::test {

/// A session bus of its own with a gnome-keyring on it, for a process that locks the keyring:
/// the shared one stays unlocked for the tests running beside it. No display reaches the bus,
/// so an unlock prompt is dismissed at once, as a user dismisses it.
class PrivateKeyring
{
public:
    PrivateKeyring() = default;
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    ~PrivateKeyring();

    /// Starts the bus and a daemon with a fresh, unlocked login keyring.
    bool start();
    bool lockDefaultCollection();
    /// Replaces the daemon with one that unlocks the keyring on start, as signing in to the
    /// desktop does; true once the new daemon serves the unlocked keyring.
    bool unlockByRestart();
    /// Items of `service` the keyring holds locked, asked over D-Bus without unlocking
    /// anything; -1 when the keyring does not answer.
    int lockedItems(const QString& service);

    qint64 daemonPid() const { return m_keyring->processId(); }

    QString address;
    QDBusConnection bus{QString()};

private:
    bool startDaemon(const QStringList& arguments);
    QDBusMessage call(const QString& method, const QVariantList& arguments);
    std::optional<QDBusObjectPath> defaultCollection();
    std::optional<bool> defaultCollectionLocked();

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    PrivateBus m_bus;
    std::unique_ptr<QProcess> m_keyring = std::make_unique<QProcess>();
};

} // namespace ovra::test
