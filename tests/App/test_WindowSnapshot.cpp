// Screenshots are taken once the window's motion has ended, never mid-fade.
#include "TestEnv.h"
#include "WindowSnapshot.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace ovra;

class WindowSnapshotTest : public ovra::test::TempEnv
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
};

TEST_F(WindowSnapshotTest, WaitsForAFadeToEnd)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Window { width: 40; height: 40; color: 'white'\n"
                      "  Rectangle { anchors.fill: parent; color: 'black'; opacity: 0\n"
                      "    NumberAnimation on opacity { to: 1; duration: 600 } } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    ASSERT_TRUE(saveLightAndDark(*window, path("fade")));
    for (const char* face : {"fade-light.png", "fade-dark.png"}) {
        const QImage saved(path(face));
        ASSERT_FALSE(saved.isNull()) << face;
        EXPECT_EQ(saved.pixelColor(20, 20), QColor(Qt::black)) << face;
    }
}
