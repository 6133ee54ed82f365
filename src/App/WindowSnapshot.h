#pragma once

#include <QString>

class QQuickWindow;

namespace ovra {

/// Saves the window as <stem>-light.png and, under a dark palette, <stem>-dark.png, then puts
/// the application's palette back. False when either file could not be written.
bool saveLightAndDark(QQuickWindow& window, const QString& stem);

} // namespace ovra
