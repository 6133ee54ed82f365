#pragma once

#include "SystemEvents.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

namespace ovra {

/// SystemEvents from logind (sleep and the session's active and locked state, system bus), the
/// screen saver's ActiveChanged (freedesktop and GNOME names, session bus) and the secret
/// service (its name appearing, its CollectionChanged; session bus). Signals are taken only from
/// the owners of those well-known names.
class DBusSystemEvents : public SystemEvents
{
    Q_OBJECT
public:
    /// The secret service's well-known name.
    static inline const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

    explicit DBusSystemEvents(QObject* parent = nullptr);
    /// `system` carries logind and `session` the screen saver and the secret service, under
    /// `secretService`; tests pass a private bus twice and a name of their own.
    DBusSystemEvents(const QDBusConnection& system, const QDBusConnection& session,
                     const QString& secretService = kSecretService, QObject* parent = nullptr);

    /// The process's logind session was found and its changes are followed.
    bool watchesSession() const { return m_watchesSession; }

private Q_SLOTS:
    void onPrepareForSleep(bool starting);
    void onSessionFound(const QDBusMessage& reply);
    void onSessionLookupFailed(const QDBusError& error);
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);
    /// Without the collection's path: which one changed does not matter.
    void onCollectionChanged();

private:
    QDBusConnection m_system;
    QDBusConnection m_session;
    bool m_watchesSession = false;
};

} // namespace ovra
