#include "DBusSystemEvents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using ovra::DBusSystemEvents;

namespace {

constexpr int kBusWaitMs = 10000;
const QString kLoginSessionPath = QStringLiteral("/org/freedesktop/login1/session/_3");

/// logind's manager as far as the app asks it: the caller's session.
class FakeLogin : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kLoginSessionPath); }
};

/// logind and the screen savers on their own connection to the private session bus, owning the
/// well-known names the app listens to.
class FakeDesktop
{
public:
    FakeDesktop() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-desktop"))
    {
        for (const char* name :
             {"org.freedesktop.login1", "org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"})
            registered = bus.registerService(QString::fromLatin1(name)) && registered;
        registered = bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &login,
                                        QDBusConnection::ExportAllSlots) &&
                     registered;
    }
    ~FakeDesktop() { QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop")); }

    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QList<QVariant>& arguments)
    {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(arguments);
        bus.send(message);
    }

    void sessionChanged(const QVariantMap& changed)
    {
        emitSignal(kLoginSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("PropertiesChanged"),
                   {QStringLiteral("org.freedesktop.login1.Session"), changed, QStringList()});
    }

    FakeLogin login;
    QDBusConnection bus;
    bool registered = true;
};

} // namespace

// One test: the fake owns fixed well-known names on the shared bus.
TEST(DBusSystemEvents, WakeSessionAndUnlockComeFromLogindAndTheScreenSavers)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs the private session bus of scripts/test";
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.registered);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    DBusSystemEvents events(bus, bus);
    QSignalSpy woke(&events, &DBusSystemEvents::woke);
    QSignalSpy active(&events, &DBusSystemEvents::sessionBecameActive);
    QSignalSpy unlocked(&events, &DBusSystemEvents::screenUnlocked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.watchesSession(); }, kBusWaitMs));

    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    desktop.emitSignal("/org/freedesktop/login1", manager, "PrepareForSleep", {true});
    desktop.emitSignal("/org/freedesktop/login1", manager, "PrepareForSleep", {false});
    desktop.sessionChanged({{"Active", false}});
    desktop.sessionChanged({{"Active", true}});
    desktop.sessionChanged({{"LockedHint", true}});
    desktop.sessionChanged({{"LockedHint", false}});
    desktop.emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                       "ActiveChanged", {true});
    desktop.emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                       "ActiveChanged", {false});
    desktop.emitSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", {false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return unlocked.size() == 3; }, kBusWaitMs));
    EXPECT_EQ(woke.size(), 1);
    EXPECT_EQ(active.size(), 1);

    // The same signal from a sender that does not own the name is not believed.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
    QDBusMessage spoof = QDBusMessage::createSignal("/org/freedesktop/login1", manager,
                                                    QStringLiteral("PrepareForSleep"));
    spoof << false;
    other.send(spoof);
    // A genuine signal sent afterwards arrives after the spoofed one would have.
    desktop.emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                       "ActiveChanged", {false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return unlocked.size() == 4; }, kBusWaitMs));
    EXPECT_EQ(woke.size(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// The secret store may answer again once its service appears on the bus (started, restarted) or
// announces a changed collection (gnome-keyring does so when one is unlocked).
TEST(DBusSystemEvents, TheSecretStoreMayAnswerOnceItsServiceAppearsOrAnnouncesAChange)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs the private session bus of scripts/test";
    const QString name = QStringLiteral("org.ovra.test.Secrets");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    DBusSystemEvents events(bus, bus, name);
    QSignalSpy mayAnswer(&events, &DBusSystemEvents::secretStoreMayAnswer);
    // A call on the same connection is answered after the bus has taken the watches above.
    ASSERT_FALSE(bus.interface()->isServiceRegistered(name).value());
    QDBusConnection store =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("secrets"));
    ASSERT_TRUE(store.registerService(name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mayAnswer.size() == 1; }, kBusWaitMs));

    QDBusMessage change = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("CollectionChanged"));
    change << QVariant::fromValue(
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")));
    store.send(change);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mayAnswer.size() == 2; }, kBusWaitMs));
    QDBusConnection::disconnectFromBus(QStringLiteral("secrets"));
}

#include "test_DBusSystemEvents.moc"
