// The streak badge drawn for several counts, with a screenshot of 0, 3 and 7 lit dots in light
// and dark.
#include "QmlTypes.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class StreakTrackerViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    StreakTrackerViewTest()
    {
        ovra::registerQmlTypes(*m_view.engine());
        m_view.setColor(Qt::transparent);
        m_view.setSource(QUrl(QStringLiteral("qrc:/Ovra/StreakTrackerView.qml")));
    }

    void SetUp() override
    {
        ASSERT_EQ(m_view.status(), QQuickView::Ready)
            << m_view.errors().value(0).toString().toStdString();
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }

    /// Every item of the scene.
    QList<QQuickItem*> allItems() const
    {
        QList<QQuickItem*> out{m_view.contentItem()};
        for (qsizetype i = 0; i < out.size(); ++i)
            out.append(out[i]->childItems());
        return out;
    }

    int dots(const char* name) const
    {
        int n = 0;
        for (QQuickItem* item : allItems())
            n += item->objectName() == QLatin1String(name);
        return n;
    }

    /// The centre of the leftmost dot, in window pixels.
    QPoint firstDotCentre() const
    {
        QQuickItem* leftmost = nullptr;
        for (QQuickItem* item : allItems()) {
            if (item->property("index").toInt() == 0 && !item->objectName().isEmpty())
                leftmost = item;
        }
        return leftmost ? leftmost->mapToScene({5, 5}).toPoint() : QPoint();
    }

    void setCount(int count)
    {
        m_view.rootObject()->setProperty("streakCount", count);
        QCoreApplication::processEvents();
    }

    QQuickView m_view;
};

TEST_F(StreakTrackerViewTest, LightsOneDotPerDayUpToSeven)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {3, 3}, {7, 7}, {9, 7}, {-2, 0}};
    for (const auto& [count, lit] : cases) {
        setCount(count);
        EXPECT_EQ(dots("litDot"), lit) << count;
        EXPECT_EQ(dots("unlitDot"), 7 - lit) << count;
    }
}

TEST_F(StreakTrackerViewTest, Screenshots)
{
    const QString dir = QStringLiteral(OVRA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QPalette light = QGuiApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    dark.setColor(QPalette::WindowText, Qt::white);
    for (const int count : {0, 3, 7}) {
        setCount(count);
        for (const bool isDark : {false, true}) {
            QGuiApplication::setPalette(isDark ? dark : light);
            m_view.setColor(isDark ? QColor(0x32, 0x32, 0x32) : QColor(0xec, 0xec, 0xec));
            const QImage shot = m_view.grabWindow();
            ASSERT_FALSE(shot.isNull());
            const QColor first = shot.pixelColor(firstDotCentre());
            EXPECT_EQ(first.green() > first.red() + 60, count > 0) << count << " " << isDark;
            EXPECT_TRUE(shot.save(dir + QStringLiteral("/streak-badge-%1-%2.png")
                                            .arg(count)
                                            .arg(isDark ? "dark" : "light")));
        }
    }
    QGuiApplication::setPalette(light);
}

} // namespace
