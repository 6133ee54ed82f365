// The composer sheet and the evening report as Qt Quick scenes over real view models: the
// composer without a key and with one, and the report's cards unfolding one at a time; with
// light and dark screenshots.
#include "DecisionLedger.h"
#include "DraftingFixture.h"
#include "EveningReportViewModel.h"
#include "PersistenceController.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "ReflectionCache.h"
#include "SummaryCache.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QTest>

using namespace ovra;
using namespace ovra::test;

namespace {

class DraftingScreensTest : public DraftingFixture
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void show(const QString& file, QObject* model, QSize size)
    {
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(size);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/") + file));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, int(kWaitLimit.count()));
    }
    bool enabled(const QString& name) const { return scene.item(name)->isEnabled(); }
    void snapshot(const QString& name)
    {
        scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), name);
    }

    QQuickView view;
    QuickScene scene{view};
};

} // namespace

TEST_F(DraftingScreensTest, withoutAKeyTheComposerIsForWritingByHand)
{
    keychain.remove(QString::fromLatin1(AIKeyLookup::kServiceName),
                    QString::fromLatin1(AIKeyLookup::kOpenAIKeyAccount));
    fake.on("GET", kMessagePath, FakeMail().answer());
    const auto model = composer();
    model->setItem(item());
    show(QStringLiteral("DraftComposerView.qml"), model.get(), {520, 580});
    ASSERT_TRUE(waitFor([&] { return model->hasOriginalEmail(); }));

    EXPECT_FALSE(scene.shown(QStringLiteral("composerAISection")));
    EXPECT_FALSE(scene.shown(QStringLiteral("modificationRow")));
    EXPECT_EQ(scene.text(QStringLiteral("composerTo")), QStringLiteral("To: bob@example.org"));
    EXPECT_EQ(scene.text(QStringLiteral("composerSubject")), QStringLiteral("Re: Quarterly plan"));
    EXPECT_EQ(scene.text(QStringLiteral("editorPlaceholder")),
              QStringLiteral("Type your reply or use AI to generate one..."));
    EXPECT_FALSE(enabled(QStringLiteral("copyButton")));
    EXPECT_FALSE(enabled(QStringLiteral("saveButton")));

    scene.click(QStringLiteral("draftEditor"));
    for (const QChar c : QStringLiteral("Thanks"))
        QTest::keyClick(&view, c.toLatin1());
    ASSERT_TRUE(waitFor([&] { return model->draftBody() == QStringLiteral("Thanks"); }));
    EXPECT_FALSE(scene.shown(QStringLiteral("editorPlaceholder")));
    EXPECT_TRUE(enabled(QStringLiteral("copyButton")));
    EXPECT_TRUE(enabled(QStringLiteral("saveButton")));
    EXPECT_FALSE(scene.shown(QStringLiteral("modificationRow")));
    snapshot(QStringLiteral("draft-composer-without-key"));

    fake.enqueue("POST", kDraftsPath, draftAnswer(QStringLiteral("d-3")));
    scene.click(QStringLiteral("saveButton"));
    ASSERT_TRUE(waitFor([&] { return scene.shown(QStringLiteral("composerSaved")); }));
    EXPECT_FALSE(enabled(QStringLiteral("saveButton")));
}

TEST_F(DraftingScreensTest, withAKeyTheAIWritesAndRewritesTheReply)
{
    fake.on("GET", kMessagePath, FakeMail().answer());
    const auto model = composer();
    model->setItem(item());
    show(QStringLiteral("DraftComposerView.qml"), model.get(), {520, 580});
    ASSERT_TRUE(waitFor([&] { return model->hasOriginalEmail(); }));
    ASSERT_TRUE(scene.shown(QStringLiteral("composerAISection")));

    // A quick intent replaces the intent and starts nothing.
    scene.click(scene.items(QStringLiteral("quickIntent")).value(1));
    EXPECT_EQ(model->userIntent(), QStringLiteral("Decline"));
    EXPECT_TRUE(chatRequests().isEmpty());

    FakeAnswer slow = chatAnswer(QStringLiteral("Hi Bob,\n\nFriday does not work for me."));
    slow.delay = std::chrono::milliseconds(400);
    fake.enqueue("POST", kChatPath, slow);
    scene.click(QStringLiteral("generateButton"));
    ASSERT_TRUE(waitFor([&] { return scene.shown(QStringLiteral("generateProgress")); }));
    EXPECT_EQ(scene.text(QStringLiteral("editorPlaceholder")), QStringLiteral("Writing draft..."));
    ASSERT_TRUE(waitFor([&] { return model->state() == DraftComposerViewModel::State::ready; }));
    EXPECT_TRUE(scene.shown(QStringLiteral("modificationRow")));
    EXPECT_EQ(scene.items(QStringLiteral("modificationChip")).size(), 6);
    EXPECT_TRUE(chatRequests().last().body.contains("Additional context: Decline"));
    snapshot(QStringLiteral("draft-composer"));

    fake.enqueue("POST", kChatPath, FakeAnswer::text("{}", 500));
    scene.click(scene.items(QStringLiteral("modificationChip")).value(0));
    ASSERT_TRUE(waitFor([&] { return scene.shown(QStringLiteral("composerError")); }));
    EXPECT_EQ(scene.text(QStringLiteral("composerError")), QStringLiteral("API error (code 500)"));
}

TEST_F(DraftingScreensTest, theEveningReportUnfoldsOneCardAtATime)
{
    PersistenceController persistence{QStringLiteral(":memory:")};
    DecisionLedger ledger{persistence, clock};
    ledger.loadCache();
    SummaryCache summaries{defaults, clock};
    ReflectionCache reflections{defaults};
    const QDateTime today = clock.now();
    for (int i = 0; i < 2; ++i) {
        Decision d;
        d.id = QUuid::createUuid();
        d.key = {i == 0 ? SignalSource::message : SignalSource::notion, QStringLiteral("a"),
                 QStringLiteral("item-%1").arg(i), std::nullopt};
        d.timestamp = today.addSecs(-60 * (i + 1));
        d.signalTitle = i == 0 ? QStringLiteral("Reply to Ann about the venue")
                               : QStringLiteral("Budget page for the offsite, with every cost "
                                                "line the finance team asked for last week");
        d.signalSnippet = QStringLiteral("Numbers attached");
        d.participants = {QStringLiteral("Ann Lee")};
        ledger.apply(d);
    }
    EveningReportViewModel model(
        {ledger, summaries, reflections, defaults, clock, [] { return false; },
         [](QList<CompletedItem>) -> QCoro::Task<QString> { co_return QString(); }});
    show(QStringLiteral("EveningReportView.qml"), &model, {760, 620});
    EXPECT_EQ(scene.text(QStringLiteral("reportCount")),
              QStringLiteral("You handled 2 things today."));
    EXPECT_EQ(scene.text(QStringLiteral("reflectionText")),
              QStringLiteral("You completed 2 items today. A solid, manageable day."));
    EXPECT_FALSE(scene.shown(QStringLiteral("reflectionProgress")));

    const QList<QQuickItem*> rows = scene.items(QStringLiteral("completedItemRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(scene.items(QStringLiteral("completedItemDetail")).isEmpty());
    scene.click(rows[0]);
    ASSERT_TRUE(
        waitFor([&] { return scene.items(QStringLiteral("completedItemDetail")).size() == 1; }));
    EXPECT_TRUE(scene.visibleTexts().contains(QStringLiteral("From")));
    scene.click(rows[1]);
    ASSERT_TRUE(waitFor([&] {
        const QStringList texts = scene.visibleTexts();
        return scene.items(QStringLiteral("completedItemDetail")).size() == 1 &&
               texts.contains(QStringLiteral("Participants")) &&
               !texts.contains(QStringLiteral("From"));
    }));
    EXPECT_TRUE(scene.visibleTexts().contains(QStringLiteral("Email")));
    QTest::qWait(300);
    snapshot(QStringLiteral("evening-report"));
    scene.click(rows[1]);
    EXPECT_TRUE(
        waitFor([&] { return scene.items(QStringLiteral("completedItemDetail")).isEmpty(); }));
}

TEST_F(DraftingScreensTest, anEmptyDayShowsTheEmptyReport)
{
    PersistenceController persistence{QStringLiteral(":memory:")};
    DecisionLedger ledger{persistence, clock};
    ledger.loadCache();
    SummaryCache summaries{defaults, clock};
    ReflectionCache reflections{defaults};
    EveningReportViewModel model(
        {ledger, summaries, reflections, defaults, clock, [] { return true; },
         [](QList<CompletedItem>) -> QCoro::Task<QString> { co_return QString(); }});
    show(QStringLiteral("EveningReportView.qml"), &model, {760, 420});
    EXPECT_TRUE(scene.shown(QStringLiteral("emptyReport")));
    EXPECT_TRUE(
        scene.visibleTexts().contains(QStringLiteral("Items you mark as done will appear here.")));
    EXPECT_FALSE(scene.shown(QStringLiteral("reflectionText")));
    EXPECT_TRUE(scene.items(QStringLiteral("completedItemCard")).isEmpty());
    snapshot(QStringLiteral("evening-report-empty"));
}
