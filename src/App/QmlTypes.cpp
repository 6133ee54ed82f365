#include "QmlTypes.h"

#include "IMAPConnectionViewModel.h"
#include "IconImageProvider.h"

#include <QQmlEngine>

namespace ovra {

void registerQmlTypes(QQmlEngine& engine)
{
    // Views build their own view model with the process-wide services.
    qmlRegisterType<IMAPConnectionViewModel>("Ovra", 1, 0, "IMAPConnectionViewModel");
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QStringLiteral("icons"), new IconImageProvider);
}

} // namespace ovra
