// Bundled icons: every symbol of the Icons table has a file, and the provider renders it in
// the asked colour, alpha and size while refusing ids outside the icon folder.
#include "IconImageProvider.h"
#include "QmlTypes.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

struct Ink
{
    int painted = 0;
    int maxAlpha = 0;
    bool onlyTint = true;
};

Ink inkOf(const QImage& image, QColor tint)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++ink.painted;
            ink.maxAlpha = std::max(ink.maxAlpha, c.alpha());
            // Anti-aliased edges keep the hue; allow rounding from premultiplication.
            if (c.alpha() > 64 &&
                (std::abs(c.red() - tint.red()) > 8 || std::abs(c.green() - tint.green()) > 8 ||
                 std::abs(c.blue() - tint.blue()) > 8))
                ink.onlyTint = false;
        }
    }
    return ink;
}

} // namespace

TEST(IconImageProvider, everySymbolOfTheTableHasAFile)
{
    QQmlEngine engine;
    registerQmlTypes(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Ovra\nQtObject { property var files: Icons.files }",
                      QUrl());
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    const QVariantMap files = probe->property("files").toMap();
    ASSERT_GE(files.size(), 17);
    for (auto it = files.begin(); it != files.end(); ++it) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/Ovra/icons/%1.svg").arg(it.value().toString())))
            << it.key().toStdString();
    }
}

TEST(IconImageProvider, rendersInTheAskedColourAlphaAndSize)
{
    IconImageProvider provider;
    QSize size;

    const QImage red = provider.requestImage(QStringLiteral("envelope-fill/ff3b30/40"), &size, {});
    EXPECT_EQ(size, QSize(40, 40));
    const Ink redInk = inkOf(red, QColor(0xff, 0x3b, 0x30));
    EXPECT_GT(redInk.painted, 100);
    EXPECT_TRUE(redInk.onlyTint);
    EXPECT_EQ(redInk.maxAlpha, 255);

    // A requested size wins over the one in the id; alpha comes from the colour.
    const QImage faint =
        provider.requestImage(QStringLiteral("envelope-fill/80007aff/40"), &size, QSize(16, 16));
    EXPECT_EQ(size, QSize(16, 16));
    const Ink faintInk = inkOf(faint, QColor(0x00, 0x7a, 0xff));
    EXPECT_GT(faintInk.painted, 0);
    EXPECT_LE(faintInk.maxAlpha, 0x81);

    for (const char* bad : {"../App/CMakeLists/000000/24", "no-such-icon/000000/24", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(provider.requestImage(QString::fromLatin1(bad), &size, {}).isNull());
    }
}
