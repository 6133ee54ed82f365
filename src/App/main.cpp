// Ovra: builds the application's services once, runs the launch sequence and shows the window.
#include "AppContext.h"
#include "AppShell.h"
#include "EventStore.h"
#include "FreedesktopNotificationPresenter.h"
#include "SecretServiceKeychain.h"
#include "SelfTest.h"
#include "SupabaseConfig.h"

#include <QGuiApplication>

using namespace ovra;

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Ovra"));
    QGuiApplication::setApplicationName(QStringLiteral("Ovra"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ovra"));

    if (app.arguments().contains(QStringLiteral("--self-test")))
        return runSelfTest();

    SecretServiceKeychain keychain;
    FreedesktopNotificationPresenter notifications;
    AppContext context({keychain,
                        notifications,
                        SupabaseConfig::url(),
                        SupabaseConfig::anonKey(),
                        {EventStore::defaultCalendarRoot()}});
    AppShell shell(context);
    if (!shell.start())
        return 1;
    return QGuiApplication::exec();
}
