#include "QmlTypes.h"

#include "CompletionConfirmation.h"
#include "FocusItemListModel.h"
#include "HistoryViewModel.h"
#include "IMAPConnectionViewModel.h"
#include "IconImageProvider.h"
#include "TodayViewModel.h"
#include "UpcomingViewModel.h"

#include <QQmlEngine>

namespace ovra {

void registerQmlTypes(QQmlEngine& engine)
{
    // Views build their own view model with the process-wide services.
    qmlRegisterType<IMAPConnectionViewModel>("Ovra", 1, 0, "IMAPConnectionViewModel");
    // Handed to views by their owner.
    const QString owned = QStringLiteral("Created by the app");
    qmlRegisterUncreatableType<TodayViewModel>("Ovra", 1, 0, "TodayViewModel", owned);
    qmlRegisterUncreatableType<FocusItemListModel>("Ovra", 1, 0, "FocusItemListModel", owned);
    qmlRegisterUncreatableType<HistoryViewModel>("Ovra", 1, 0, "HistoryViewModel", owned);
    qmlRegisterUncreatableType<UpcomingViewModel>("Ovra", 1, 0, "UpcomingViewModel", owned);
    qmlRegisterUncreatableType<CompletionConfirmation>("Ovra", 1, 0, "CompletionConfirmation",
                                                       owned);
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("icons"), new IconImageProvider);
}

} // namespace ovra
