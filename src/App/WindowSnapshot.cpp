#include "WindowSnapshot.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>

namespace ovra {

bool saveLightAndDark(QQuickWindow& window, const QString& stem)
{
    const QPalette light = QGuiApplication::palette();
    bool saved = window.grabWindow().save(stem + QStringLiteral("-light.png"));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::WindowText, Qt::white);
    QGuiApplication::setPalette(dark);
    saved = window.grabWindow().save(stem + QStringLiteral("-dark.png")) && saved;
    QGuiApplication::setPalette(light);
    return saved;
}

} // namespace ovra
