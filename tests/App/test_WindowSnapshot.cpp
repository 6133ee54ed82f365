// Pictures wait for motion that ends (fades, transitions, behaviors) and never for motion that
// runs forever (a shimmer, a spinner, a breathing orb).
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

namespace {

// A window whose 40×40 square `sq` starts white and is made black by the case's motion.
QByteArray scene(const char* body)
{
    return QByteArray("import QtQuick\nimport QtQuick.Controls.Basic\n"
                      "Window { width: 40; height: 40; color: 'white'\n"
                      "  Rectangle { id: sq; anchors.fill: parent; color: 'white' }\n") +
           body + "\n}";
}

} // namespace

class WindowSnapshotTest : public ovra::test::TempEnv
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    QQuickWindow* show(const QByteArray& qml)
    {
        m_component = std::make_unique<QQmlComponent>(&m_engine);
        m_component->setData(qml, QUrl());
        m_root.reset(m_component->create());
        auto* window = qobject_cast<QQuickWindow*>(m_root.get());
        EXPECT_TRUE(window) << m_component->errorString().toStdString();
        if (window) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QObject> m_root;
};

TEST_F(WindowSnapshotTest, PicturesWaitForMotionThatEnds)
{
    struct Case
    {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"a fade", "ColorAnimation { target: sq; property: 'color'; to: 'black'; duration: 400;"
                   " running: true }"},
        {"a behavior", "Rectangle { anchors.fill: parent; color: 'black'; opacity: 0\n"
                       "    Behavior on opacity { NumberAnimation { duration: 400 } }\n"
                       "    Component.onCompleted: opacity = 1 }"},
        {"a state's transition", "Item { id: s; states: State { name: 'on'; PropertyChanges { "
                                 "target: sq; color: 'black' } }\n"
                                 "  transitions: Transition { ColorAnimation { duration: 400 } }\n"
                                 "  Component.onCompleted: state = 'on' }"},
        {"a fade beside a spinner and a shimmer",
         "BusyIndicator { running: true }\n"
         "  Item { SequentialAnimation on opacity { loops: Animation.Infinite;"
         " NumberAnimation { to: 0.5; duration: 300 } NumberAnimation { to: 1; duration: 300 } } "
         "}\n"
         "  ColorAnimation { target: sq; property: 'color'; to: 'black'; duration: 400;"
         " running: true }"},
    };
    for (const Case& c : cases) {
        QQuickWindow* window = show(scene(c.body));
        ASSERT_TRUE(window) << c.name;
        EXPECT_TRUE(hasEndingMotion(*window)) << c.name;
        const QString stem = path(QString::fromUtf8(c.name));
        ASSERT_TRUE(QCoro::waitFor(saveLightAndDark(*window, stem))) << c.name;
        EXPECT_FALSE(hasEndingMotion(*window)) << c.name;
        for (const char* face : {"-light.png", "-dark.png"}) {
            const QImage saved(stem + QLatin1String(face));
            ASSERT_FALSE(saved.isNull()) << c.name << face;
            EXPECT_EQ(saved.pixelColor(20, 20), QColor(Qt::black)) << c.name << face;
        }
    }
}

TEST_F(WindowSnapshotTest, MotionThatNeverEndsIsNotWaitedFor)
{
    const char* const cases[] = {
        // A loading row's shimmer.
        "Item { SequentialAnimation on opacity { loops: Animation.Infinite;"
        " NumberAnimation { to: 0.5; duration: 300 } NumberAnimation { to: 1; duration: 300 } } }",
        "BusyIndicator { running: true }",
        // An orb: a pause, then a breath repeated forever, each breath a behavior restarted.
        "Item { id: orb; property bool open: false\n"
        "  Rectangle { objectName: 'breath'; width: orb.open ? 30 : 10; height: 10\n"
        "    Behavior on width { NumberAnimation { readonly property bool endless: true;"
        " duration: 300 } } }\n"
        "  SequentialAnimation { running: true; PauseAnimation { duration: 10 }\n"
        "    SequentialAnimation { loops: Animation.Infinite\n"
        "      PropertyAction { target: orb; property: 'open'; value: true }"
        " PauseAnimation { duration: 300 }\n"
        "      PropertyAction { target: orb; property: 'open'; value: false }"
        " PauseAnimation { duration: 300 } } } }",
    };
    for (const char* body : cases) {
        QQuickWindow* window = show(scene(body));
        ASSERT_TRUE(window) << body;
        // The orb is checked while its first breath is under way.
        const auto* breath = window->findChild<QObject*>(QStringLiteral("breath"));
        if (breath) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return breath->property("width").toReal() > 10; }));
        }
        EXPECT_FALSE(hasEndingMotion(*window)) << body;
    }
}
