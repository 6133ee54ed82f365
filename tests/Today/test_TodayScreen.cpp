// The Today screen on screen over a real view model with a fake engine and AI: what shows
// for empty and loading lists, row looks per selection, the fade before done reaches the
// engine, the detail's controls per source and the completion card; with screenshots.
#include "MessageLinkOpener.h"
#include "QmlTypes.h"
#include "TodayFixture.h"
#include "WindowSnapshot.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <atomic>
#include <mutex>

using namespace ovra;
using namespace ovra::test;

namespace {

class TodayScreenTest : public TodayFixture
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    /// Loads the screen, which starts its first load.
    void show()
    {
        m_view = std::make_unique<QQuickView>();
        registerQmlTypes(*m_view->engine());
        m_view->setInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue(vm.get())}});
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(760, 720);
        m_view->setSource(QUrl(QStringLiteral("qrc:/Ovra/TodayScreen.qml")));
        ASSERT_EQ(m_view->status(), QQuickView::Ready)
            << m_view->errors().value(0).toString().toStdString();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }

    QList<QQuickItem*> allItems() const
    {
        QList<QQuickItem*> out{m_view->contentItem()};
        for (qsizetype i = 0; i < out.size(); ++i)
            out.append(out[i]->childItems());
        return out;
    }

    QList<QQuickItem*> nodes(const char* name, QQuickItem* within = nullptr) const
    {
        QList<QQuickItem*> out;
        for (QQuickItem* i : allItems()) {
            if (i->objectName() != QLatin1String(name))
                continue;
            if (!within || within == i || within->isAncestorOf(i))
                out.append(i);
        }
        return out;
    }

    QQuickItem* node(const char* name, QQuickItem* within = nullptr) const
    {
        const QList<QQuickItem*> found = nodes(name, within);
        EXPECT_EQ(found.size(), 1) << name;
        return found.value(0);
    }

    bool shown(const char* name, QQuickItem* within = nullptr) const
    {
        QQuickItem* found = node(name, within);
        return found && found->isVisible();
    }

    /// The one card on screen, or none.
    QQuickItem* shownCard() const
    {
        for (QQuickItem* card : nodes("confirmationCard")) {
            if (card->isVisible())
                return card;
        }
        return nullptr;
    }

    /// Visible items' texts inside `within`, in scene order.
    QStringList visibleTexts(QQuickItem* within) const
    {
        QStringList out;
        for (QQuickItem* i : allItems()) {
            if (i->inherits("QQuickText") && i->isVisible() && within->isAncestorOf(i))
                out.append(i->property("text").toString());
        }
        return out;
    }

    /// The rows in list order.
    QList<QQuickItem*> rows() const
    {
        QList<QQuickItem*> out = nodes("todayItem");
        std::sort(out.begin(), out.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return out;
    }

    QQuickItem* row(const QString& id) const
    {
        for (QQuickItem* r : nodes("todayItem")) {
            if (r->property("itemId").toString() == id)
                return r;
        }
        return nullptr;
    }

    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target && target->isVisible());
        const QPointF centre = target->mapToScene({target->width() / 2, target->height() / 2});
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    /// Saves the window as <name>-light.png and <name>-dark.png.
    void snapshot(const QString& name)
    {
        const QString dir = QStringLiteral(OVRA_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(QCoro::waitFor(saveLightAndDark(*m_view, QDir(dir).filePath(name))))
            << name.toStdString();
    }

    static bool near(const QVariant& value, double expected)
    {
        return std::abs(value.toDouble() - expected) < 0.001;
    }

    /// Seven items from different sources, as a morning might have them.
    void fillWeek()
    {
        const QUrl link(QStringLiteral("https://example.com/item"));
        engine.answer = {
            item(SignalSource::calendar, QStringLiteral("1"),
                 QStringLiteral("Design review with Priya"), link),
            item(SignalSource::slack, QStringLiteral("2"),
                 QStringLiteral("#launch: can you confirm the date?"), link),
            item(SignalSource::gmail, QStringLiteral("3"),
                 QStringLiteral("Contract renewal - signature needed"), link),
            item(SignalSource::appleReminders, QStringLiteral("4"),
                 QStringLiteral("Book flights for the offsite")),
            item(SignalSource::imap, QStringLiteral("5"), QStringLiteral("Re: Quarterly numbers")),
            item(SignalSource::notion, QStringLiteral("6"), QStringLiteral("Hiring plan draft"),
                 link),
            item(SignalSource::todoist, QStringLiteral("7"), QStringLiteral("Renew passport"))};
        const QStringList reasons = {QStringLiteral("Meeting in 45 minutes"),
                                     QStringLiteral("You were mentioned"),
                                     QStringLiteral("Waiting on your reply since yesterday"),
                                     QStringLiteral("Due today"),
                                     QStringLiteral("Dana asked you directly"),
                                     QStringLiteral("Assigned to you"),
                                     QStringLiteral("Overdue by 2 days")};
        for (int i = 0; i < engine.answer.size(); ++i)
            engine.answer[i].whyItMatters = reasons[i];
        AISummaryResult contract;
        contract.oneLiner = QStringLiteral("Legal needs your signature on the renewal by Friday");
        contract.summary = QStringLiteral(
            "Marta from legal sent the renewed contract with two changed clauses (payment terms "
            "and notice period) and needs your signature before Friday's deadline.");
        contract.actionItems = {QStringLiteral("Read the two changed clauses"),
                                QStringLiteral("Sign and send it back to Marta")};
        ai.summaries.insert(engine.answer[2].id, contract);
    }

    std::unique_ptr<QQuickView> m_view;
};

struct VisibilityCase
{
    const char* name;
    bool hasItems;
    bool loading;
};

class TodayVisibilityTest : public TodayScreenTest,
                            public ::testing::WithParamInterface<VisibilityCase>
{};

TEST_P(TodayVisibilityTest, listAreaEmptyLineAndRefreshControl)
{
    const VisibilityCase& c = GetParam();
    if (c.hasItems)
        engine.cached = {item(SignalSource::slack, QStringLiteral("a")),
                         item(SignalSource::gmail, QStringLiteral("b"))};
    engine.answer = engine.cached;
    if (c.loading)
        engine.gate.close();
    show();
    if (!c.loading) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->isLoading(); }, 5000));
    }

    EXPECT_EQ(shown("skeletonList"), !c.hasItems && c.loading);
    EXPECT_EQ(shown("todayList"), c.hasItems);
    EXPECT_EQ(shown("emptyState"), !c.hasItems && !c.loading);
    EXPECT_EQ(shown("refreshSpinner"), c.loading);
    EXPECT_EQ(shown("refreshButton"), !c.loading);
    if (!c.hasItems && c.loading) {
        EXPECT_EQ(nodes("skeletonRow").size(), 5);
        int dividers = 0;
        for (QQuickItem* d : nodes("skeletonDivider"))
            dividers += d->isVisible();
        EXPECT_EQ(dividers, 4);
    }
    engine.gate.open();
}

INSTANTIATE_TEST_SUITE_P(Table, TodayVisibilityTest,
                         ::testing::Values(VisibilityCase{"emptyLoading", false, true},
                                           VisibilityCase{"emptyIdle", false, false},
                                           VisibilityCase{"itemsLoading", true, true},
                                           VisibilityCase{"itemsIdle", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TodayScreenTest, rowOpacitiesAndChevronFollowTheSelection)
{
    engine.answer = {item(SignalSource::slack, QStringLiteral("a")),
                     item(SignalSource::gmail, QStringLiteral("b")),
                     item(SignalSource::calendar, QStringLiteral("c"))};
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 3; }, 5000));
    const auto looks = [&](QQuickItem* r) {
        return std::tuple(node("rowTitle", r)->opacity(), node("rowExplanation", r)->opacity(),
                          node("rowChevron", r)->rotation(), shown("rowDivider", r),
                          !nodes("itemDetail", r).isEmpty());
    };
    const auto settled = [&](QQuickItem* r, double title, double explanation, double chevron) {
        return QTest::qWaitFor(
            [&] {
                const auto [t, e, ch, divider, detail] = looks(r);
                return near(t, title) && near(e, explanation) && near(ch, chevron);
            },
            5000);
    };
    for (QQuickItem* r : rows()) {
        EXPECT_TRUE(settled(r, 0.85, 0.7, 0));
        EXPECT_TRUE(shown("rowDivider", r)); // the last row's too
    }

    QQuickItem* b = rows()[1];
    click(node("rowLine", b));
    EXPECT_EQ(vm->selectedItemId(), engine.answer[1].id);
    EXPECT_TRUE(settled(b, 1.0, 0.7, 90));
    EXPECT_FALSE(shown("rowDivider", b));
    EXPECT_TRUE(shown("itemDetail", b));
    for (QQuickItem* other : {rows()[0], rows()[2]}) {
        EXPECT_TRUE(settled(other, 0.5, 0.4, 0));
        EXPECT_TRUE(nodes("itemDetail", other).isEmpty());
    }

    click(node("rowLine", b));
    EXPECT_TRUE(vm->selectedItemId().isEmpty());
    for (QQuickItem* r : rows())
        EXPECT_TRUE(settled(r, 0.85, 0.7, 0));
    EXPECT_TRUE(nodes("itemDetail").isEmpty());
}

TEST_F(TodayScreenTest, doneFadesTheRowBeforeTheEngineHearsOfIt)
{
    engine.answer = {item(SignalSource::slack, QStringLiteral("a")),
                     item(SignalSource::gmail, QStringLiteral("b"))};
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 2; }, 5000));
    QQuickItem* first = row(engine.answer[0].id);
    QQuickItem* second = row(engine.answer[1].id);
    const qreal secondTop = second->y();
    vm->selectItem(engine.answer[0].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nodes("doneButton").isEmpty(); }, 5000));

    click(node("doneButton"));
    EXPECT_TRUE(first->property("hidden").toBool());
    EXPECT_TRUE(engine.done.isEmpty());
    // The row is gone (faded, no height) before the engine records the decision.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.done.isEmpty(); }, 5000));
    EXPECT_EQ(engine.done, QStringList{engine.answer[0].id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->y() < secondTop; }, 5000));
}

struct DetailCase
{
    const char* name;
    SignalSource source;
    bool hasUrl;
    bool link;
    const char* linkText;
    const char* icon;
};

class TodayDetailTest : public TodayScreenTest, public ::testing::WithParamInterface<DetailCase>
{};

TEST_P(TodayDetailTest, controlsPerSource)
{
    const DetailCase& c = GetParam();
    FocusItem f = item(c.source, QStringLiteral("x"), QStringLiteral("Item"),
                       c.hasUrl ? std::optional(QUrl(QStringLiteral("https://example.com/x")))
                                : std::nullopt);
    engine.answer = {f};
    vm->setDraftComposerFactory([](const Signal&) { return new QObject; });
    show();
    vm->selectItem(f.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nodes("itemDetail").isEmpty(); }, 5000));
    QQuickItem* detail = node("itemDetail");
    const QStringList texts = visibleTexts(detail);
    EXPECT_TRUE(texts.contains(QStringLiteral("Done")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Ignore")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Snooze")));
    // Replies are drafted for mail only.
    EXPECT_EQ(texts.contains(QStringLiteral("Write Draft")), c.source == SignalSource::gmail);
    // The composer opens over the whole window, not inside the row.
    const QObject* sheet = detail->findChild<QObject*>(QStringLiteral("composerSheet"));
    ASSERT_TRUE(sheet);
    const auto* layer = sheet->property("parent").value<QQuickItem*>();
    EXPECT_TRUE(layer && layer->inherits("QQuickOverlay"));
    EXPECT_EQ(shown("openLink", detail), c.link);
    if (c.link) {
        EXPECT_EQ(shown("openLinkText", detail), QString::fromLatin1(c.linkText) != QString());
        EXPECT_EQ(node("openLinkIcon", detail)->property("name").toString(),
                  QString::fromLatin1(c.icon));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, TodayDetailTest,
    ::testing::Values(
        DetailCase{"gmailWithLink", SignalSource::gmail, true, true, "", "arrow.up.right"},
        DetailCase{"gmailWithoutLink", SignalSource::gmail, false, false, "", ""},
        DetailCase{"slackWithLink", SignalSource::slack, true, true, "View in Slack",
                   "arrow.up.right.square"},
        DetailCase{"slackWithoutLink", SignalSource::slack, false, false, "", ""},
        DetailCase{"notionWithLink", SignalSource::notion, true, true, "", "arrow.up.right"},
        DetailCase{"calendarWithLink", SignalSource::calendar, true, true, "", "arrow.up.right"},
        DetailCase{"appleMailNeverLinks", SignalSource::appleMail, true, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// "Open in Mail" appears once the desktop names a program for message: links, and hands it the
// item's link; the other link control stays away. A program that did not start is said.
TEST_F(TodayScreenTest, aMailOfThisMachineOpensInTheMailProgramWhenTheDesktopHasOne)
{
    const QUrl link(QStringLiteral("message:%3CCAF=x.9@mail.example.org%3E"));
    FocusItem f =
        item(SignalSource::appleMail, QStringLiteral("m"), QStringLiteral("Ann: Budget"), link);
    engine.answer = {f};
    std::atomic<bool> handler{false};
    std::atomic<bool> starts{false};
    // Launched off the GUI thread.
    std::mutex lock;
    QList<QUrl> launched;
    const auto seen = [&] {
        const std::lock_guard hold(lock);
        return launched;
    };
    MessageLinkOpener opener([&] { return handler.load(); },
                             [&](const QUrl& url) {
                                 const std::lock_guard hold(lock);
                                 launched.append(url);
                                 return starts.load();
                             });
    vm->setMessageLinkOpener(&opener);
    show();
    vm->selectItem(f.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nodes("itemDetail").isEmpty(); }, 5000));
    QQuickItem* detail = node("itemDetail");
    ASSERT_TRUE(finish(start(opener.refreshAndWait())));
    EXPECT_FALSE(shown("openInMailButton", detail));

    handler = true;
    ASSERT_TRUE(finish(start(opener.refreshAndWait())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("openInMailButton", detail); }, 5000));
    EXPECT_TRUE(visibleTexts(detail).contains(QStringLiteral("Open in Mail")));
    EXPECT_FALSE(shown("openLink", detail));
    click(node("openInMailButton", detail));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen().isEmpty(); }, 5000));
    EXPECT_EQ(seen().first().toString(QUrl::FullyEncoded), link.toString(QUrl::FullyEncoded));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("openInMailFailure", detail); }, 5000));
    EXPECT_TRUE(visibleTexts(detail).contains(QStringLiteral("The mail program did not start.")));
    snapshot(QStringLiteral("today-open-in-mail-failed"));

    starts = true;
    click(node("openInMailButton", detail));
    EXPECT_FALSE(shown("openInMailFailure", detail));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen().size() == 2; }, 5000));
    snapshot(QStringLiteral("today-open-in-mail"));
    EXPECT_FALSE(shown("openInMailFailure", detail));
}

TEST_F(TodayScreenTest, withoutAComposerNoMailOffersWriteDraft)
{
    const FocusItem f = item(SignalSource::gmail, QStringLiteral("x"), QStringLiteral("Item"));
    engine.answer = {f};
    show();
    vm->selectItem(f.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nodes("itemDetail").isEmpty(); }, 5000));
    EXPECT_FALSE(shown("writeDraftButton", node("itemDetail")));
}

TEST_F(TodayScreenTest, summaryBlockShowsAISummaryLoadingOrTemplate)
{
    const FocusItem f = item(SignalSource::slack, QStringLiteral("x"));
    engine.answer = {f};
    ai.summaries.insert(f.id, summary(QStringLiteral("Short")));
    ai.holdEach = true;
    show();
    vm->selectItem(f.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held.size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nodes("itemDetail").isEmpty(); }, 5000));
    EXPECT_TRUE(shown("summaryLoading"));
    EXPECT_FALSE(shown("templateSummary"));
    EXPECT_FALSE(shown("aiSummaryText"));
    snapshot(QStringLiteral("today-ai-loading"));

    ai.held[0]->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("aiSummaryText"); }, 5000));
    EXPECT_EQ(node("aiSummaryText")->property("text").toString(),
              QStringLiteral("Short, in full."));
    EXPECT_TRUE(shown("actionItems"));
    EXPECT_FALSE(shown("summaryLoading"));
    EXPECT_EQ(node("rowExplanation")->property("text").toString(), QStringLiteral("Short"));
}

TEST_F(TodayScreenTest, completionCardCancelBringsTheRowBackAndConfirmShowsUpdating)
{
    FakeCompleter reminders;
    vm->setTaskCompleter(SignalSource::appleReminders, &reminders);
    const FocusItem task = item(SignalSource::appleReminders, QStringLiteral("t"),
                                QStringLiteral("Book flights for the offsite"));
    engine.answer = {task};
    show();
    vm->selectItem(task.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nodes("doneButton").isEmpty(); }, 5000));
    click(node("doneButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownCard(); }, 5000));
    QQuickItem* card = shownCard();
    EXPECT_TRUE(visibleTexts(card).contains(QStringLiteral("Mark as complete in Reminders?")));
    EXPECT_TRUE(visibleTexts(card).contains(QStringLiteral("Book flights for the offsite")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row(task.id)->isVisible(); }, 5000));

    click(node("cancelButton", card));
    EXPECT_FALSE(shownCard());
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(task.id)->isVisible(); }, 5000));
    EXPECT_TRUE(engine.done.isEmpty());

    vm->requestDone(task.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownCard(); }, 5000));
    reminders.gate.close();
    click(node("confirmButton", card));
    EXPECT_TRUE(visibleTexts(card).contains(QStringLiteral("Updating...")));
    for (const char* answer : {"confirmButton", "localOnlyButton", "cancelButton"})
        EXPECT_FALSE(node(answer, card)->isEnabled()) << answer;
    snapshot(QStringLiteral("today-confirmation-updating"));
    reminders.gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownCard(); }, 5000));
    EXPECT_EQ(engine.done, QStringList{task.id});
}

TEST_F(TodayScreenTest, screenshots)
{
    streak.value = 4;
    ai.brief = QStringLiteral(
        "Design review with Priya at 10:15. Legal is waiting on your signature for the "
        "contract renewal, and #launch needs the date confirmed.");
    engine.gate.close();
    show();
    m_view->resize(800, 860);
    QTest::qWait(0);
    snapshot(QStringLiteral("today-loading"));
    fillWeek();
    engine.gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 7 && !vm->isLoadingBrief(); }, 5000));
    const QString contract = engine.answer[2].id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->aiSummary(engine.answer[2]).has_value(); }, 5000));
    vm->selectItem(contract);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !nodes("itemDetail").isEmpty() && near(rows()[0]->property("titleOpacity"), 0.5);
        },
        5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->streakCount() == 4; }, 5000));
    snapshot(QStringLiteral("today-seven-items"));

    engine.answer = {};
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("emptyState"); }, 5000));
    snapshot(QStringLiteral("today-empty"));
}

} // namespace
