#include "QmlTypes.h"

#include "AccountsViewModel.h"
#include "ConnectedAccountGroups.h"
#include "IMAPConnectionViewModel.h"
#include "IconImageProvider.h"
#include "MultiStepOnboardingCoordinator.h"
#include "OnboardingCoordinator.h"

#include <QQmlEngine>

namespace ovra {

void registerQmlTypes(QQmlEngine& engine)
{
    // Views build their own view model with the process-wide services.
    qmlRegisterType<IMAPConnectionViewModel>("Ovra", 1, 0, "IMAPConnectionViewModel");
    qmlRegisterType<ConnectedAccountGroups>("Ovra", 1, 0, "ConnectedAccountGroups");
    // Built by their owners and handed to views.
    const QString owned = QStringLiteral("built by its owner");
    qmlRegisterUncreatableType<AccountsViewModel>("Ovra", 1, 0, "AccountsViewModel", owned);
    qmlRegisterUncreatableType<OnboardingCoordinator>("Ovra", 1, 0, "OnboardingCoordinator", owned);
    qmlRegisterUncreatableType<MultiStepOnboardingCoordinator>(
        "Ovra", 1, 0, "MultiStepOnboardingCoordinator", owned);
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("icons"), new IconImageProvider);
}

} // namespace ovra
