#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

class QQuickWindow;

namespace ovra {

/// How long a picture waits for the window's motion to end before it is taken as it is.
inline constexpr std::chrono::milliseconds kSnapshotSettleLimit{2000};

/// Whether the window shows motion that will end: a running transition, or a running animation
/// (a Behavior's included) that does not loop forever. A loading shimmer, a spinner or a
/// breathing orb never ends, so it never counts; an animation that its owner restarts forever
/// opts out with a `readonly property bool endless: true` on itself or its Behavior.
bool hasEndingMotion(QQuickWindow& window);

/// Saves the window as <stem>-light.png and, under a dark palette, <stem>-dark.png, each once
/// its ending motion is over (or after kSnapshotSettleLimit), then puts the application's
/// palette back. False when either file could not be written.
QCoro::Task<bool> saveLightAndDark(QQuickWindow& window, QString stem);

} // namespace ovra
