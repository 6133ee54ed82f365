#include "SelfTest.h"

#include "AppContext.h"
#include "AppPaths.h"
#include "AppShell.h"
#include "InMemoryKeychain.h"
#include "RecordingNotificationPresenter.h"
#include "SystemEvents.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <memory>

namespace ovra {
namespace {

const QString kModule = QStringLiteral(":/Ovra");

bool isSingleton(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("pragma Singleton");
}

// The screens the window builds, each with what the window gives it; the views inside them
// are built with them.
QHash<QString, QVariantMap> screens(AppViews& views, QObject& models)
{
    QObject* auth = views.newAuthViewModel();
    QObject* dashboard = views.newMainWindowModel();
    QObject* onboarding = views.newOnboardingCoordinator();
    QObject* settings = views.newSettingsScreenModel();
    auth->setParent(&models);
    dashboard->setParent(&models);
    onboarding->setParent(&models);
    settings->setParent(&models);
    return {
        {QStringLiteral("LoadingView.qml"), {}},
        {QStringLiteral("AuthScreen.qml"),
         {{QStringLiteral("viewModel"), QVariant::fromValue(auth)}}},
        {QStringLiteral("MainWindow.qml"),
         {{QStringLiteral("model"), QVariant::fromValue(dashboard)},
          {QStringLiteral("app"), QVariant::fromValue(&views)},
          {QStringLiteral("updateManager"), QVariant::fromValue(views.updateManager())}}},
        {QStringLiteral("SettingsView.qml"),
         {{QStringLiteral("model"), QVariant::fromValue(settings)}}},
        {QStringLiteral("MultiStepOnboardingView.qml"),
         {{QStringLiteral("coordinator"), QVariant::fromValue(onboarding)}}},
        {QStringLiteral("WelcomeScreen.qml"), {}},
        {QStringLiteral("ConsentDialog.qml"),
         {{QStringLiteral("viewModel"), views.consent()->property("dialog")}}},
        {QStringLiteral("PlaceholderScreen.qml"), {{QStringLiteral("text"), QStringLiteral("-")}}},
    };
}

QStringList moduleViews()
{
    QStringList views;
    QDirIterator it(kModule, {QStringLiteral("*.qml")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isSingleton(path))
            views.append(path);
    }
    views.sort();
    return views;
}

// Nobody is signed in, so the gate moves from its launch wait to the sign-in screen.
bool waitForSignIn(AuthGate& gate)
{
    QEventLoop loop;
    QObject::connect(&gate, &AuthGate::routeChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::seconds(5), &loop, &QEventLoop::quit);
    if (gate.route() == AuthGate::Route::Loading)
        loop.exec();
    return gate.route() == AuthGate::Route::SignIn;
}

} // namespace

int runSelfTest()
{
    QTextStream out(stdout);
    QTemporaryDir root;
    QStandardPaths::setTestModeEnabled(true);
    AppPaths::setRootOverride(root.path());

    InMemoryKeychain keychain;
    RecordingNotificationPresenter notifications;
    SystemEvents systemEvents;
    // A back end that refuses every connection: nothing leaves the machine.
    AppContext context({keychain,
                        notifications,
                        systemEvents,
                        QUrl(QStringLiteral("http://127.0.0.1:9")),
                        QStringLiteral("self-test"),
                        {root.filePath(QStringLiteral("calendars"))}});
    AppShell shell(context);

    int failures = 0;
    QList<QQmlError> warnings;
    QObject::connect(&shell.engine(), &QQmlEngine::warnings, &shell.engine(),
                     [&](const QList<QQmlError>& list) { warnings += list; });

    // Every view compiles (imports, types, syntax); every screen is built and its bindings run.
    QObject models;
    const QHash<QString, QVariantMap> built = screens(shell.views(), models);
    for (const QString& path : moduleViews()) {
        QQmlComponent component(&shell.engine(), QUrl(QStringLiteral("qrc") + path));
        const QString name = QFileInfo(path).fileName();
        std::unique_ptr<QObject> view;
        if (!component.isError() && built.contains(name))
            view.reset(component.createWithInitialProperties(built.value(name)));
        const bool ok =
            !component.isError() && !component.isLoading() && (view || !built.contains(name));
        if (!ok) {
            ++failures;
            out << "FAIL " << path << ": " << component.errorString() << Qt::endl;
        }
        view.reset();
        for (const QQmlError& warning : std::as_const(warnings)) {
            ++failures;
            out << "FAIL " << path << ": " << warning.toString() << Qt::endl;
        }
        warnings.clear();
        if (ok)
            out << "ok   " << path << Qt::endl;
    }
    if (!shell.start()) {
        ++failures;
        out << "FAIL the window did not load" << Qt::endl;
    } else if (!waitForSignIn(shell.gate())) {
        ++failures;
        out << "FAIL the window never left its loading view" << Qt::endl;
    }
    for (const QQmlError& warning : std::as_const(warnings)) {
        ++failures;
        out << "FAIL Main.qml: " << warning.toString() << Qt::endl;
    }
    out << (failures ? "self-test failed: " : "self-test passed: ") << failures << " failures"
        << Qt::endl;
    return failures ? 1 : 0;
}

} // namespace ovra
