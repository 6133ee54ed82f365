// The History screen over a real view model and ledger: the empty states, day cards and rows,
// the Reopen button and its question, filters, and the Search tab's states and links; with
// light and dark screenshots.
#include "HistoryFixture.h"
#include "QmlTypes.h"
#include "QuickScene.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

using namespace ovra;
using namespace ovra::test;

namespace {

class HistoryScreenTest : public HistoryFixture
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void show()
    {
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(760, 640);
        view.setSource(QUrl(QStringLiteral("qrc:/Ovra/HistoryScreen.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isLoading(); }, 5000));
    }

    bool showsText(const QString& text) const { return scene.visibleTexts().contains(text); }

    void snapshot(const QString& name)
    {
        scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), name);
    }

    /// The rows with this title, in scene order.
    QList<QQuickItem*> rowsTitled(const QString& title) const
    {
        QList<QQuickItem*> out;
        for (QQuickItem* row : scene.items(QStringLiteral("decisionRow"))) {
            if (row->property("decision").toMap().value(QStringLiteral("title")) == title)
                out.append(row);
        }
        return out;
    }

    static QQuickItem* reopenButtonOf(QQuickItem* row)
    {
        for (QQuickItem* child : row->childItems()) {
            if (child->objectName() == QLatin1String("reopenButton"))
                return child;
        }
        return nullptr;
    }

    void typeText(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(&view, c.toLatin1());
    }

    void hover(QQuickItem* item)
    {
        const QPointF centre = item->mapToScene({item->width() / 2, item->height() / 2});
        QTest::mouseMove(&view, centre.toPoint());
    }

    /// A morning's worth of decisions over three days.
    void fillDays()
    {
        Decision mail = decide(key(QStringLiteral("1")), DecisionType::done, at(3, 15, 9, 12),
                               QStringLiteral("Contract review before Friday"));
        mail.signalSnippet = QStringLiteral("Could you send your comments today?");
        ledger.apply(mail);
        decide(key(QStringLiteral("2"), SignalSource::slack), DecisionType::snoozed,
               at(3, 15, 8, 40), QStringLiteral("#launch: confirm the date"));
        decide(key(QStringLiteral("3"), SignalSource::appleCalendar), DecisionType::reminded,
               at(3, 14, 17, 5), QStringLiteral("Planning session"));
        decide(key(QStringLiteral("4")), DecisionType::ignored, at(3, 14, 11),
               QStringLiteral("Newsletter: spring offers"));
        decide(key(QStringLiteral("5"), SignalSource::notion), DecisionType::reopened,
               at(3, 9, 15, 30), QStringLiteral("Hiring plan draft"));
    }

    QQuickView view;
    QuickScene scene{view};
};

TEST_F(HistoryScreenTest, EmptyHistoryAndEmptyKindSayWhatIsMissing)
{
    show();
    EXPECT_TRUE(showsText(QStringLiteral("No decisions yet")));
    EXPECT_TRUE(showsText(QStringLiteral("Items you mark Done or Ignore will appear here")));
    EXPECT_FALSE(scene.shown(QStringLiteral("historyLoading")));
    snapshot(QStringLiteral("history-empty"));
}

TEST_F(HistoryScreenTest, ChipsFilterAtOnceAndNameAnEmptyKind)
{
    fillDays();
    show();
    scene.click(QStringLiteral("filterChip_Reminded"));
    EXPECT_EQ(scene.items(QStringLiteral("decisionRow")).size(), 1);
    EXPECT_FALSE(scene.shown(QStringLiteral("historyLoading")));

    decide(key(QStringLiteral("3"), SignalSource::appleCalendar), DecisionType::done,
           at(3, 15, 9, 30), QStringLiteral("Planning session"));
    await(vm->loadDecisions());
    EXPECT_TRUE(showsText(QStringLiteral("No reminded items")));
    EXPECT_FALSE(scene.shown(QStringLiteral("decisionRow")));

    scene.click(QStringLiteral("filterChip_All"));
    EXPECT_EQ(scene.items(QStringLiteral("decisionRow")).size(), 5);
}

TEST_F(HistoryScreenTest, DaysNewestFirstWithRowsAndHiddenReopen)
{
    fillDays();
    show();

    QStringList titles;
    for (QQuickItem* t : scene.items(QStringLiteral("dayTitle")))
        titles.append(t->property("text").toString());
    EXPECT_EQ(titles, (QStringList{"TODAY", "YESTERDAY", "MONDAY, MAR 9"}));
    EXPECT_TRUE(showsText(QStringLiteral("Could you send your comments today?")));
    EXPECT_TRUE(showsText(QStringLiteral("9:12 AM")));

    // Only done and ignored rows have the button, and it shows while the pointer is over them.
    for (const char* title : {"#launch: confirm the date", "Planning session", "Hiring plan draft"})
        EXPECT_FALSE(reopenButtonOf(rowsTitled(QString::fromUtf8(title)).value(0))->isVisible())
            << title;
    QQuickItem* done = rowsTitled(QStringLiteral("Contract review before Friday")).value(0);
    ASSERT_TRUE(done);
    EXPECT_EQ(reopenButtonOf(done)->opacity(), 0.0);
    hover(done);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopenButtonOf(done)->opacity() == 1.0; }, 2000));
    snapshot(QStringLiteral("history-decisions"));
}

TEST_F(HistoryScreenTest, ReopenAsksFirstAndCancelChangesNothing)
{
    fillDays();
    show();
    QQuickItem* ignored = rowsTitled(QStringLiteral("Newsletter: spring offers")).value(0);
    ASSERT_TRUE(ignored);
    hover(ignored);
    scene.click(reopenButtonOf(ignored));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene.shown(QStringLiteral("reopenConfirmDialog")); }, 2000));
    EXPECT_TRUE(showsText(QStringLiteral("Reopen this item?")));
    snapshot(QStringLiteral("history-reopen-question"));

    scene.click(QStringLiteral("reopenCancelButton"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !scene.shown(QStringLiteral("reopenConfirmDialog")); }, 2000));
    EXPECT_EQ(ledger.decision(key(QStringLiteral("4")))->type, DecisionType::ignored);

    hover(ignored);
    scene.click(reopenButtonOf(ignored));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene.shown(QStringLiteral("reopenConfirmButton")); }, 2000));
    scene.click(QStringLiteral("reopenConfirmButton"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ledger.decision(key(QStringLiteral("4")))->type == DecisionType::reopened; },
        2000));
    // Listed once, under today, without the button.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowsTitled(QStringLiteral("Newsletter: spring offers")).size() == 1; }, 2000));
    QQuickItem* reopened = rowsTitled(QStringLiteral("Newsletter: spring offers")).value(0);
    EXPECT_EQ(reopened->property("decision").toMap().value(QStringLiteral("type")),
              QStringLiteral("reopened"));
    EXPECT_FALSE(reopenButtonOf(reopened)->isVisible());
    EXPECT_EQ(scene.items(QStringLiteral("decisionRow")).size(), 5);
}

TEST_F(HistoryScreenTest, SearchTabPromptResultsNothingFoundAndClear)
{
    const QUrl link(QStringLiteral("https://mail.example.com/t/1"));
    const DecisionKey budget = key(QStringLiteral("b"));
    cache(QStringLiteral("cachedSignals_imap_1"),
          {signal(budget, QStringLiteral("Budget numbers for the board"), at(3, 15, 9),
                  QStringLiteral("I need the budget numbers for the board by tomorrow. Can you "
                                 "send them? The deck goes out Thursday morning and finance "
                                 "still has questions about the travel line."),
                  {QStringLiteral("Dana Holm")}, link),
           signal(key(QStringLiteral("c"), SignalSource::slack), QStringLiteral("Budget sync"),
                  at(3, 15, 8))});
    decide(budget, DecisionType::done, at(3, 15, 9, 30));
    show();
    scene.click(QStringLiteral("historyTab_Search"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown(QStringLiteral("searchPrompt")); }, 2000));
    EXPECT_TRUE(showsText(QStringLiteral("Search your signals")));
    snapshot(QStringLiteral("history-search-prompt"));

    scene.click(QStringLiteral("searchField"));
    typeText(QStringLiteral("BUDGET"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return scene.items(QStringLiteral("searchResult")).size() == 2; }, 5000));
    EXPECT_TRUE(showsText(QStringLiteral("Done")));
    EXPECT_EQ(scene.items(QStringLiteral("decisionBadge")).size(), 1);
    snapshot(QStringLiteral("history-search-results"));

    scene.click(scene.items(QStringLiteral("searchResult")).value(0));
    EXPECT_EQ(opened, QList<QUrl>{link});
    scene.click(scene.items(QStringLiteral("searchResult")).value(1));
    EXPECT_EQ(opened.size(), 1) << "a result without a link does nothing";

    typeText(QStringLiteral("zebra"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene.shown(QStringLiteral("searchNoResults")); }, 5000));
    EXPECT_TRUE(showsText(QStringLiteral("No results for \"BUDGETzebra\"")));
    EXPECT_TRUE(showsText(QStringLiteral("Try a different search term")));

    scene.click(QStringLiteral("clearSearchButton"));
    EXPECT_TRUE(scene.shown(QStringLiteral("searchPrompt")));
    EXPECT_FALSE(scene.shown(QStringLiteral("clearSearchButton")));
    EXPECT_EQ(scene.item(QStringLiteral("searchField"))->property("text").toString(), QString());
}

TEST_F(HistoryScreenTest, ComingBackToDecisionsStartsWithAll)
{
    fillDays();
    show();
    scene.click(QStringLiteral("filterChip_Done"));
    EXPECT_EQ(scene.items(QStringLiteral("decisionRow")).size(), 1);
    scene.click(QStringLiteral("historyTab_Search"));
    scene.click(QStringLiteral("historyTab_Decisions"));
    EXPECT_EQ(scene.items(QStringLiteral("decisionRow")).size(), 5);
}

} // namespace
