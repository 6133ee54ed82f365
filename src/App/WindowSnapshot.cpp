#include "WindowSnapshot.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QQuickWindow>
#include <QTimer>

namespace ovra {
namespace {

constexpr int kFrameGapMs = 60;
constexpr int kSettleLimitMs = 3000;

// Motion under way (a fade, a row dimming) changes the picture between two frames a little
// apart; a picture that stays the same has settled. A busy indicator never rests, so after a
// few seconds the last frame is taken as it is.
QImage settledGrab(QQuickWindow& window)
{
    QImage last = window.grabWindow();
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(kSettleLimitMs)) {
        QEventLoop loop;
        QTimer::singleShot(kFrameGapMs, &loop, &QEventLoop::quit);
        loop.exec();
        QImage next = window.grabWindow();
        if (next == last)
            return next;
        last = std::move(next);
    }
    return last;
}

} // namespace

bool saveLightAndDark(QQuickWindow& window, const QString& stem)
{
    const QPalette light = QGuiApplication::palette();
    bool saved = settledGrab(window).save(stem + QStringLiteral("-light.png"));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::WindowText, Qt::white);
    QGuiApplication::setPalette(dark);
    saved = settledGrab(window).save(stem + QStringLiteral("-dark.png")) && saved;
    QGuiApplication::setPalette(light);
    return saved;
}

} // namespace ovra
