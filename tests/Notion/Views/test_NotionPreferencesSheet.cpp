// The Notion preferences sheet on screen: it opens with the stored switches and writes nothing,
// every flip is saved and announced, the reset, and the disconnect question; with screenshots.
#include "Json.h"
#include "NotificationCenter.h"
#include "NotionWorkspaceSettingsManager.h"
#include "NotionWorkspaceSettingsViewModel.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "UserDefaults.h"

#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class NotionPreferencesSheetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void show()
    {
        model.reset(NotionWorkspaceSettingsViewModel::forAccount(
            "notion-" + json::uuidString(workspaceId), "Acme Engineering", store, center,
            [this] { events.append("dismiss"); }, [this] { events.append("disconnect"); }));
        ASSERT_TRUE(model);
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{"viewModel", QVariant::fromValue(model.get())}});
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/NotionWorkspaceSettingsView.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    bool switchOn(const char* key) const
    {
        for (QQuickItem* row : scene.items(QStringLiteral("filter_") + key)) {
            for (QQuickItem* child : row->childItems()) {
                if (child->objectName() == QLatin1String("toggle"))
                    return child->property("checked").toBool();
            }
        }
        ADD_FAILURE() << "no switch " << key;
        return false;
    }

    /// How often the sheet announced a change of this workspace.
    qsizetype updates() const
    {
        qsizetype n = 0;
        for (const QList<QVariant>& post : posted)
            n += post[0].toString() == "notionWorkspaceUpdated" &&
                 post[1].value<QUuid>() == workspaceId;
        return n;
    }

    UserDefaults defaults{QStringLiteral(":memory:")};
    NotionWorkspaceSettingsManager store{defaults};
    NotificationCenter center;
    QSignalSpy posted{&center, &NotificationCenter::posted};
    QUuid workspaceId = QUuid::createUuid();
    QStringList events;
    std::unique_ptr<NotionWorkspaceSettingsViewModel> model;
    QQuickView view;
    QuickScene scene{view};
};

} // namespace

TEST_F(NotionPreferencesSheetTest, OpensWithTheDefaultsAndSavesEachFlip)
{
    show();
    EXPECT_TRUE(switchOn("showAssignedToMe"));
    EXPECT_FALSE(switchOn("showUnassigned"));
    EXPECT_TRUE(switchOn("showWithDueDate"));
    EXPECT_FALSE(switchOn("showCompleted"));
    EXPECT_FALSE(defaults.contains(NotionWorkspaceSettingsManager::key(workspaceId)));
    EXPECT_TRUE(scene.visibleTexts().contains("Acme Engineering"));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("notion-preferences"));

    scene.click(scene.item("filter_showCompleted"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return switchOn("showCompleted"); }, 5000));
    EXPECT_TRUE(store.settings(workspaceId).showCompleted);
    EXPECT_EQ(updates(), 1);
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR),
                   QStringLiteral("notion-preferences-completed-on"));

    scene.click(scene.item("resetButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !switchOn("showCompleted"); }, 5000));
    EXPECT_EQ(store.settings(workspaceId), NotionWorkspaceSettings{});
    EXPECT_EQ(updates(), 3) << "a reset that changed something saves twice";
    scene.click(scene.item("resetButton"));
    EXPECT_EQ(updates(), 4) << "a reset at the defaults saves once";
}

TEST_F(NotionPreferencesSheetTest, DisconnectAsksFirstAndClosesBeforeItDisconnects)
{
    store.save({false, true, true, false}, workspaceId);
    show();
    EXPECT_FALSE(switchOn("showAssignedToMe"));
    EXPECT_TRUE(switchOn("showUnassigned"));

    scene.click(scene.item("disconnectButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("cancelDisconnect"); }, 5000));
    EXPECT_TRUE(scene.visibleTexts().contains("Disconnect Acme Engineering?"));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR),
                   QStringLiteral("notion-preferences-disconnect"));
    scene.click(scene.item("cancelDisconnect"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("cancelDisconnect"); }, 5000));
    EXPECT_TRUE(events.isEmpty());

    scene.click(scene.item("disconnectButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("confirmDisconnect"); }, 5000));
    scene.click(scene.item("confirmDisconnect"));
    EXPECT_EQ(events, QStringList({"dismiss", "disconnect"}));
}

TEST(NotionPreferencesSheet, AnAccountIdWithoutAUuidGetsNoSheet)
{
    UserDefaults defaults(QStringLiteral(":memory:"));
    NotionWorkspaceSettingsManager store(defaults);
    NotificationCenter center;
    for (const char* id : {"notion-ws-acme", "slack-11111111-2222-4333-8444-555555555555", ""}) {
        std::unique_ptr<NotionWorkspaceSettingsViewModel> model(
            NotionWorkspaceSettingsViewModel::forAccount(id, "x", store, center, {}, {}));
        EXPECT_FALSE(model) << id;
    }
}
