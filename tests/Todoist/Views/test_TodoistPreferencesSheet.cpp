// The Todoist preferences sheet on screen: it opens with the stored switches and writes
// nothing, every flip is saved and announced, the reset, and the disconnect question; with
// screenshots.
#include "NotificationCenter.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "TodoistAccountSettingsManager.h"
#include "TodoistAccountSettingsViewModel.h"
#include "UserDefaults.h"

#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class TodoistPreferencesSheetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void show()
    {
        model = std::make_unique<TodoistAccountSettingsViewModel>(
            accountId, "Work", store, center, [this] { events.append("dismiss"); },
            [this] { events.append("disconnect"); });
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{"viewModel", QVariant::fromValue(model.get())}});
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/TodoistAccountSettingsView.qml")));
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

    /// How often the sheet announced a change of this account.
    qsizetype updates() const
    {
        qsizetype n = 0;
        for (const QList<QVariant>& post : posted)
            n += post[0].toString() == "todoistAccountUpdated" &&
                 post[1].value<QUuid>() == accountId;
        return n;
    }

    UserDefaults defaults{QStringLiteral(":memory:")};
    TodoistAccountSettingsManager store{defaults};
    NotificationCenter center;
    QSignalSpy posted{&center, &NotificationCenter::posted};
    QUuid accountId = QUuid::createUuid();
    QStringList events;
    std::unique_ptr<TodoistAccountSettingsViewModel> model;
    QQuickView view;
    QuickScene scene{view};
};

} // namespace

TEST_F(TodoistPreferencesSheetTest, OpensWithTheDefaultsSavesEachFlipAndResets)
{
    show();
    EXPECT_TRUE(switchOn("showDueToday"));
    EXPECT_TRUE(switchOn("showHighPriority"));
    EXPECT_FALSE(switchOn("showAllTasks"));
    EXPECT_FALSE(switchOn("showCompleted"));
    EXPECT_FALSE(defaults.contains(TodoistAccountSettingsManager::key(accountId)));
    EXPECT_TRUE(scene.visibleTexts().contains("Todoist Preferences"));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("todoist-preferences"));

    scene.click(scene.item("filter_showAllTasks"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return switchOn("showAllTasks"); }, 5000));
    EXPECT_EQ(store.settings(accountId), (TodoistAccountSettings{true, true, true, false}));
    EXPECT_EQ(updates(), 1);

    scene.click(scene.item("resetButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !switchOn("showAllTasks"); }, 5000));
    EXPECT_EQ(store.settings(accountId), TodoistAccountSettings{});
    EXPECT_EQ(updates(), 3) << "a reset that changed something saves twice";
    scene.click(scene.item("resetButton"));
    EXPECT_EQ(updates(), 4) << "a reset at the defaults saves once";
}

TEST_F(TodoistPreferencesSheetTest, DisconnectAsksFirstAndClosesBeforeItDisconnects)
{
    store.save({false, true, false, true}, accountId);
    show();
    EXPECT_FALSE(switchOn("showDueToday"));
    EXPECT_TRUE(switchOn("showCompleted"));

    scene.click(scene.item("disconnectButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("cancelDisconnect"); }, 5000));
    EXPECT_TRUE(scene.visibleTexts().contains("Disconnect Work?"));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR),
                   QStringLiteral("todoist-preferences-disconnect"));
    scene.click(scene.item("cancelDisconnect"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown("cancelDisconnect"); }, 5000));
    EXPECT_TRUE(events.isEmpty());

    scene.click(scene.item("disconnectButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("confirmDisconnect"); }, 5000));
    scene.click(scene.item("confirmDisconnect"));
    EXPECT_EQ(events, QStringList({"dismiss", "disconnect"}));
}
