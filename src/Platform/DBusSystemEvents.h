#pragma once

#include "SystemEvents.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

namespace ovra {

/// SystemEvents from logind (sleep and the session's active and locked state, system bus) and
/// the screen saver's ActiveChanged (freedesktop and GNOME names, session bus). Signals are
/// taken only from the owners of those well-known names.
class DBusSystemEvents : public SystemEvents
{
    Q_OBJECT
public:
    explicit DBusSystemEvents(QObject* parent = nullptr);
    /// `system` carries logind and `session` the screen saver; tests pass a private bus twice.
    DBusSystemEvents(const QDBusConnection& system, const QDBusConnection& session,
                     QObject* parent = nullptr);

    /// The process's logind session was found and its changes are followed.
    bool watchesSession() const { return m_watchesSession; }

private Q_SLOTS:
    void onPrepareForSleep(bool starting);
    void onSessionFound(const QDBusMessage& reply);
    void onSessionLookupFailed(const QDBusError& error);
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    QDBusConnection m_system;
    QDBusConnection m_session;
    bool m_watchesSession = false;
};

} // namespace ovra
