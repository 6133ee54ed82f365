#pragma once

class QQmlEngine;

namespace ovra {

/// Makes the "Ovra" QML module, its icons and the view models available to an engine. main()
/// and the view tests call it before loading anything.
void registerQmlTypes(QQmlEngine& engine);

} // namespace ovra
