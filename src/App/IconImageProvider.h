#pragma once

#include <QQuickImageProvider>

namespace ovra {

/// Renders the bundled single-colour SVG icons in any colour and size:
/// "image://icons/<file>/<rrggbb or aarrggbb>/<pixels>". The icons draw with currentColor, which
/// is replaced before rendering.
class IconImageProvider : public QQuickImageProvider
{
public:
    IconImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace ovra
