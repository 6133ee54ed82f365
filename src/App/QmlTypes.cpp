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
    // Handed to views by their owner.
    const QString owned = QStringLiteral("Created by the app");
    qmlRegisterUncreatableType<IMAPConnectionViewModel>("Ovra", 1, 0, "IMAPConnectionViewModel",
                                                        owned);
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
