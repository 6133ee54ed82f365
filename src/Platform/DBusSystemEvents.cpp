#include "DBusSystemEvents.h"

#include "Log.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("SystemEvents");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kSecretsInterface = QStringLiteral("org.freedesktop.Secret.Service");

struct ScreenSaver
{
    QString service;
    QString path;
};

// The freedesktop name (KDE and others, at both of its paths) and GNOME's own.
const ScreenSaver kScreenSavers[] = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")},
};

} // namespace

DBusSystemEvents::DBusSystemEvents(QObject* parent)
    : DBusSystemEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), kSecretService,
                       parent)
{}

DBusSystemEvents::DBusSystemEvents(const QDBusConnection& system, const QDBusConnection& session,
                                   const QString& secretService, QObject* parent)
    : SystemEvents(parent), m_system(system), m_session(session)
{
    if (m_system.isConnected()) {
        m_system.connect(kLogin, kLoginPath, kManager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(onPrepareForSleep(bool)));
        QDBusMessage lookup = QDBusMessage::createMethodCall(kLogin, kLoginPath, kManager,
                                                             QStringLiteral("GetSessionByPID"));
        lookup << uint(QCoreApplication::applicationPid());
        m_system.callWithCallback(lookup, this, SLOT(onSessionFound(QDBusMessage)),
                                  SLOT(onSessionLookupFailed(QDBusError)));
    } else {
        log::debug(kComponent, QStringLiteral("No system bus: wake and session events are off"));
    }
    if (m_session.isConnected()) {
        for (const ScreenSaver& saver : kScreenSavers)
            m_session.connect(saver.service, saver.path, saver.service,
                              QStringLiteral("ActiveChanged"), this,
                              SLOT(onScreenSaverActiveChanged(bool)));
        // The secret service (re)started, or changed a collection: gnome-keyring announces a
        // collection's lock and unlock with CollectionChanged.
        auto* secrets = new QDBusServiceWatcher(secretService, m_session,
                                                QDBusServiceWatcher::WatchForRegistration, this);
        connect(secrets, &QDBusServiceWatcher::serviceRegistered, this,
                &SystemEvents::secretStoreMayAnswer);
        m_session.connect(secretService, kSecretsPath, kSecretsInterface,
                          QStringLiteral("CollectionChanged"), this, SLOT(onCollectionChanged()));
    } else {
        log::debug(kComponent,
                   QStringLiteral("No session bus: screen saver and secret store events are off"));
    }
}

void DBusSystemEvents::onPrepareForSleep(bool starting)
{
    if (!starting)
        Q_EMIT woke();
}

void DBusSystemEvents::onSessionFound(const QDBusMessage& reply)
{
    const QList<QVariant> arguments = reply.arguments();
    if (arguments.isEmpty() || !arguments.first().canConvert<QDBusObjectPath>())
        return;
    const QString path = arguments.first().value<QDBusObjectPath>().path();
    m_watchesSession =
        m_system.connect(kLogin, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                         SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void DBusSystemEvents::onSessionLookupFailed(const QDBusError& error)
{
    // Not started inside a login session (a service, a container): only sleep is followed.
    log::debug(kComponent, QStringLiteral("No login session to follow: ") + error.name());
}

void DBusSystemEvents::onSessionPropertiesChanged(const QString& interface,
                                                  const QVariantMap& changed, const QStringList&)
{
    if (interface != kSession)
        return;
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active != changed.constEnd() && active->toBool())
        Q_EMIT sessionBecameActive();
    const auto locked = changed.constFind(QStringLiteral("LockedHint"));
    if (locked != changed.constEnd() && !locked->toBool())
        Q_EMIT screenUnlocked();
}

void DBusSystemEvents::onScreenSaverActiveChanged(bool active)
{
    if (!active)
        Q_EMIT screenUnlocked();
}

void DBusSystemEvents::onCollectionChanged()
{
    Q_EMIT secretStoreMayAnswer();
}

} // namespace ovra
