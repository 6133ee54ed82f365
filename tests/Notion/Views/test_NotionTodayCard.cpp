// Today's Notion card over the real completion: the user confirms completing a Notion item,
// Notion refuses the update, and the card says so instead of removing the item as done.
#include "Await.h"
#include "FakeOAuthProvider.h"
#include "HttpFake.h"
#include "Json.h"
#include "NotionAuthManager.h"
#include "NotionFixtures.h"
#include "NotionTaskCompleter.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "TodayFixture.h"
#include "UserDefaults.h"

#include <QNetworkAccessManager>
#include <QQuickView>

using namespace ovra;
using namespace ovra::test;

namespace {

class NotionTodayCardTest : public TodayFixture
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    NotionTodayCardTest()
    {
        const QJsonArray rows = await(user.client()
                                          .from("notion_connections")
                                          .insert(QJsonObject{{"user_id", user.id()},
                                                              {"notion_workspace_id", "ws-acme"},
                                                              {"notion_workspace_name", "Acme"},
                                                              {"access_token", "notion-token"}})
                                          .select()
                                          .execute());
        rowId = rows.at(0).toObject().value("id").toString();
        await(auth.loadWorkspaces());
        vm->setTaskCompleter(SignalSource::notion, &completer);
    }

    FocusItem notionItem() const
    {
        FocusItem f =
            item(SignalSource::notion, notionId(8), QStringLiteral("Write the launch plan"));
        f.signal.accountId = rowId.toUpper();
        return f;
    }

    void show()
    {
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(760, 720);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/TodayScreen.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    ServerFixture server;
    SignedInUser user{server, QStringLiteral("ann@example.com")};
    HttpFake notion;
    QNetworkAccessManager network;
    HttpClient http{&network};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotionAuthManager auth{*user.manager,    http,  defaults,
                           center,           clock, [](const QUrl&) { return true; },
                           notion.url("/v1")};
    NotionTaskCompleter completer{auth};
    QString rowId;
    QQuickView view;
    QuickScene scene{view};
};

} // namespace

TEST_F(NotionTodayCardTest, AFailedUpdateInNotionShowsAsAFailure)
{
    const QString page = "/v1/pages/" + notionId(8);
    notion.on(
        "GET", page,
        FakeAnswer::json(QJsonDocument(ovra::test::page(
            notionId(8), {{"Done", QJsonObject{{"type", "checkbox"}, {"checkbox", false}}}}))));
    notion.on("PATCH", page, FakeAnswer::text(R"({"message":"conflict"})", 409));
    const FocusItem task = notionItem();
    engine.answer = {task};
    show();
    vm->selectItem(task.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("doneButton"); }, 5000));
    scene.click("doneButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("confirmButton"); }, 5000));
    EXPECT_TRUE(scene.visibleTexts().contains("Mark as complete in Notion?"));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("today-notion-card"));
    scene.click("confirmButton");

    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown("confirmationFailure"); }, 10000));
    EXPECT_EQ(notion.requests("PATCH", page).size(), 1);
    EXPECT_TRUE(engine.done.isEmpty()) << "a refused update is not done";
    EXPECT_TRUE(scene.visibleTexts().contains("Try again"));
    scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), QStringLiteral("today-notion-failed"));
}
