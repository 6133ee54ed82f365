// Ovra: builds the application's services once, runs the launch sequence and shows the window.
#include "AppContext.h"
#include "AppPaths.h"
#include "AppShell.h"
#include "DBusSystemEvents.h"
#include "EventStore.h"
#include "FreedesktopNotificationPresenter.h"
#include "SecretServiceKeychain.h"
#include "SelfTest.h"
#include "SingleInstance.h"
#include "SupabaseConfig.h"
#ifdef OVRA_TEST_HOOKS
#include "TestScript.h"
#endif

#include <QGuiApplication>
#include <QQuickWindow>
#include <memory>

using namespace ovra;

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Ovra"));
    QGuiApplication::setApplicationName(QStringLiteral("Ovra"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ovra"));
    QGuiApplication::setApplicationVersion(QStringLiteral(OVRA_VERSION));

    QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QStringLiteral("--self-test")))
        return runSelfTest();

    AppPaths::secureFolders();
    // A second launch (the desktop opening an ovra:// callback) hands its URLs over and ends.
    SingleInstance instance;
    if (instance.start(arguments) == SingleInstance::Role::Secondary)
        return 0;

    SecretServiceKeychain keychain;
    FreedesktopNotificationPresenter notifications;
    DBusSystemEvents systemEvents;
    AppContext context({keychain,
                        notifications,
                        systemEvents,
                        SupabaseConfig::url(),
                        SupabaseConfig::anonKey(),
                        {EventStore::defaultCalendarRoot()}});
    AppShell shell(context);
    QObject::connect(&instance, &SingleInstance::urlReceived, &context.callbacks,
                     &CallbackRouter::open);
    QObject::connect(&instance, &SingleInstance::activationRequested, &app,
                     [&shell] { shell.activate(); });
    for (const QString& url : std::as_const(arguments))
        context.callbacks.open(url);
    if (!shell.start())
        return 1;
#ifdef OVRA_TEST_HOOKS
    // Test builds only: tests/AppRun drives and photographs the window through a script.
    std::unique_ptr<TestScript> script;
    if (const QStringList lines = TestScript::linesFromEnvironment(); !lines.isEmpty()) {
        script = std::make_unique<TestScript>(
            lines, qEnvironmentVariable("OVRA_TEST_SCREENSHOTS"), context.callbacks, [&shell] {
                return qobject_cast<QQuickWindow*>(shell.engine().rootObjects().value(0));
            });
        script->start();
    }
#endif
    return QGuiApplication::exec();
}
