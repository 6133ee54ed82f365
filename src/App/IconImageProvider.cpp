#include "IconImageProvider.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

namespace ovra {

namespace {

constexpr int defaultSide = 24;
constexpr int maxSide = 1024;

// Only plain file stems, so an id can never reach outside the icon folder.
bool isIconStem(const QString& stem)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[a-z0-9-]+\z)"));
    return pattern.match(stem).hasMatch();
}

} // namespace

IconImageProvider::IconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString stem = id.section(QLatin1Char('/'), 0, 0);
    QColor color(QLatin1Char('#') + id.section(QLatin1Char('/'), 1, 1));
    if (!color.isValid())
        color = Qt::black;
    const int pixels = id.section(QLatin1Char('/'), 2, 2).toInt();
    const int fallback = pixels > 0 && pixels <= maxSide ? pixels : defaultSide;
    const QSize side(requestedSize.width() > 0 ? requestedSize.width() : fallback,
                     requestedSize.height() > 0 ? requestedSize.height() : fallback);
    QFile file(QStringLiteral(":/Ovra/icons/%1.svg").arg(stem));
    if (!isIconStem(stem) || !file.open(QIODevice::ReadOnly)) {
        qWarning("Unknown icon %s", qPrintable(stem));
        return {};
    }
    // The alpha is applied after rendering: SVG colours here carry none.
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(side);
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (color.alpha() < 255 && !image.isNull()) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(image.rect(), QColor(0, 0, 0, color.alpha()));
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace ovra
