// Done, ignore and snooze on Today items, and the completion questions of task services:
// confirm, skip, cancel, and a completion that fails. Also the list model's row updates and
// the streak and rule-written brief recounted after decisions.
#include "MorningBriefGenerator.h"
#include "SnoozePreset.h"
#include "TodayFixture.h"
#include "UrlOpener.h"

#include <QSignalSpy>

using namespace ovra;
using namespace ovra::test;

namespace {

class TodayActionsTest : public TodayFixture
{
protected:
    void SetUp() override
    {
        vm->setTaskCompleter(SignalSource::appleReminders, &reminders);
        engine.answer = {item(SignalSource::gmail, QStringLiteral("mail")),
                         item(SignalSource::slack, QStringLiteral("chat")),
                         item(SignalSource::appleReminders, QStringLiteral("task")),
                         item(SignalSource::notion, QStringLiteral("page"))};
        ASSERT_TRUE(finish(start(vm->load())));
    }

    QString idOf(const char* sourceId) const
    {
        for (const FocusItem& f : vm->focusItems()) {
            if (f.signal.sourceId == QLatin1String(sourceId))
                return f.id;
        }
        return {};
    }

    bool hidden(const QString& id) const
    {
        return role(id, FocusItemListModel::HiddenRole).toBool();
    }

    /// Done through the row, then the fade's delay.
    void doneAndWait(const QString& id, const std::function<bool()>& until)
    {
        vm->requestDone(id);
        EXPECT_TRUE(hidden(id));
        EXPECT_TRUE(QTest::qWaitFor(until, 5000));
    }

    CompletionConfirmation& question() { return *vm->remindersConfirmation(); }

    FakeCompleter reminders;
};

TEST_F(TodayActionsTest, doneOnAnItemWithoutATaskServiceIsRecordedAfterTheFade)
{
    // Notion has no completion here yet, so it is not offered.
    for (const char* sourceId : {"mail", "chat", "page"}) {
        const QString id = idOf(sourceId);
        vm->selectItem(id);
        vm->requestDone(id);
        EXPECT_TRUE(hidden(id)) << sourceId;
        EXPECT_FALSE(engine.done.contains(id)) << sourceId;
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.done.contains(id); }, 5000)) << sourceId;
        EXPECT_FALSE(vm->items()->item(id)) << sourceId;
        EXPECT_TRUE(vm->selectedItemId().isEmpty()) << sourceId;
    }
    EXPECT_FALSE(vm->notionConfirmation()->show());
    EXPECT_EQ(ids(), QStringList{"task"});
}

// A Done or Ignore whose fade a sign-out and the next user's sign-in overtake records nothing:
// the ledger is the next user's by then. The next user's own Done, due after it, tells when.
TEST_F(TodayActionsTest, aDecisionWhoseFadeASignOutOvertakesIsNotRecorded)
{
    const QString mail = idOf("mail");
    const QString chat = idOf("chat");
    const QString page = idOf("page");
    vm->requestDone(mail);
    vm->requestIgnore(chat);
    session.begin(kUserB);
    vm->requestDone(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.done.contains(page); }, 5000));
    EXPECT_EQ(engine.done, QStringList{page});
    EXPECT_TRUE(engine.ignored.isEmpty());
}

TEST_F(TodayActionsTest, ignoreAndSnoozeRecordAndClearTheSelection)
{
    const QString mail = idOf("mail");
    const QString chat = idOf("chat");
    vm->selectItem(chat);
    vm->requestIgnore(mail);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.ignored == QStringList{mail}; }, 5000));
    EXPECT_TRUE(vm->selectedItemId().isEmpty());

    vm->selectItem(idOf("task"));
    vm->requestSnooze(chat, QStringLiteral("Tomorrow"));
    ASSERT_EQ(engine.snoozed.size(), 1);
    EXPECT_EQ(engine.snoozed[0].first, chat);
    EXPECT_EQ(engine.snoozed[0].second, snoozeDate(SnoozePreset::tomorrow, clock));
    EXPECT_TRUE(vm->selectedItemId().isEmpty());
    EXPECT_EQ(ids(), (QStringList{"task", "page"}));
    // An unknown choice does nothing.
    vm->requestSnooze(idOf("task"), QStringLiteral("Someday"));
    EXPECT_EQ(engine.snoozed.size(), 1);
}

TEST_F(TodayActionsTest, anItemLinkReachesTheDesktopOnlyWhenItIsAWebLink)
{
    QList<QUrl> opened;
    UrlOpener opener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    vm->setLinkOpener(&opener);
    const QUrl web(QStringLiteral("https://mail.example.com/thread/1"));
    EXPECT_TRUE(vm->openItemLink(web));
    for (const char* hostile : {"file:///etc/passwd", "javascript:alert(1)", "ovra://slack?code=x",
                                "smb://host/share", "/relative/path"})
        EXPECT_FALSE(vm->openItemLink(QUrl(QString::fromLatin1(hostile)))) << hostile;
    EXPECT_EQ(opened, QList<QUrl>{web});
}

TEST_F(TodayActionsTest, confirmingCompletesInTheServiceThenMarksDone)
{
    const QString task = idOf("task");
    reminders.gate.close();
    doneAndWait(task, [&] { return question().show(); });
    EXPECT_EQ(question().itemTitle(), QStringLiteral("Item task"));
    EXPECT_TRUE(engine.done.isEmpty());
    EXPECT_TRUE(vm->items()->item(task)); // still listed, only hidden

    vm->confirmComplete(QStringLiteral("appleReminders"));
    EXPECT_TRUE(question().isLoading());
    // Answers given while the service works are ignored.
    vm->skipComplete(QStringLiteral("appleReminders"));
    vm->cancelComplete(QStringLiteral("appleReminders"));
    vm->confirmComplete(QStringLiteral("appleReminders"));
    EXPECT_TRUE(engine.done.isEmpty());
    EXPECT_EQ(reminders.completed.size(), 1);

    reminders.gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question().show(); }, 5000));
    EXPECT_EQ(reminders.completed, QStringList{task});
    EXPECT_EQ(engine.done, QStringList{task});
    EXPECT_FALSE(vm->items()->item(task));
    EXPECT_FALSE(question().pendingItem());
}

TEST_F(TodayActionsTest, aFailedCompletionIsShownAndNothingIsDecidedUntilTheUserChooses)
{
    const QString task = idOf("task");
    reminders.succeeds = false;
    doneAndWait(task, [&] { return question().show(); });
    vm->confirmComplete(QStringLiteral("appleReminders"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return question().failed(); }, 5000));
    EXPECT_TRUE(question().show());
    EXPECT_FALSE(question().isLoading());
    EXPECT_TRUE(engine.done.isEmpty());
    EXPECT_TRUE(vm->items()->item(task));

    // The user chooses to mark it done here only.
    vm->skipComplete(QStringLiteral("appleReminders"));
    EXPECT_EQ(engine.done, QStringList{task});
    EXPECT_FALSE(question().show());
    EXPECT_FALSE(vm->items()->item(task));
}

TEST_F(TodayActionsTest, skipMarksDoneHereWithoutTheService)
{
    const QString task = idOf("task");
    doneAndWait(task, [&] { return question().show(); });
    vm->skipComplete(QStringLiteral("appleReminders"));
    EXPECT_TRUE(reminders.completed.isEmpty());
    EXPECT_EQ(engine.done, QStringList{task});
    EXPECT_FALSE(question().show());
    // A late press after the question is answered records nothing more.
    vm->skipComplete(QStringLiteral("appleReminders"));
    vm->confirmComplete(QStringLiteral("appleReminders"));
    EXPECT_EQ(engine.done.size(), 1);
    EXPECT_TRUE(reminders.completed.isEmpty());
}

TEST_F(TodayActionsTest, cancelBringsTheRowBackAndDecidesNothing)
{
    const QString task = idOf("task");
    for (int attempt = 0; attempt < 2; ++attempt) {
        doneAndWait(task, [&] { return question().show(); });
        vm->cancelComplete(QStringLiteral("appleReminders"));
        EXPECT_FALSE(question().show());
        EXPECT_FALSE(question().pendingItem());
        EXPECT_FALSE(hidden(task));
        EXPECT_TRUE(vm->items()->item(task));
    }
    EXPECT_TRUE(engine.done.isEmpty());
    EXPECT_TRUE(reminders.completed.isEmpty());
}

TEST_F(TodayActionsTest, theStreakIsCountedOnceAfterABurstOfDecisions)
{
    QSignalSpy changed(vm.get(), &TodayViewModel::streakCountChanged);
    const int before = streak.calls;
    streak.value = 3;
    for (int i = 0; i < 5; ++i) // reading the number never counts
        EXPECT_EQ(vm->streakCount(), vm->streakCount());
    vm->ignore(*vm->items()->item(idOf("mail")));
    vm->markDone(*vm->items()->item(idOf("chat")));
    vm->markDone(*vm->items()->item(idOf("page")));
    EXPECT_EQ(streak.calls, before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 5000));
    EXPECT_EQ(streak.calls, before + 1);
    EXPECT_EQ(vm->streakCount(), 3);
}

TEST_F(TodayActionsTest, aBriefWrittenByRulesIsRecountedAfterEachDecisionAnAIBriefIsKept)
{
    const auto rules = [&] {
        return MorningBriefGenerator(clock).generate(vm->focusItems(), kNow);
    };
    ai.enabled = false;
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    QString shown = vm->morningBriefText();
    ASSERT_EQ(shown, rules());
    const std::function<void()> decisions[] = {
        [&] { vm->ignore(*vm->items()->item(idOf("mail"))); },
        [&] { vm->markDone(*vm->items()->item(idOf("chat"))); },
        [&] { vm->snooze(*vm->items()->item(idOf("page")), SnoozePreset::tomorrow); },
    };
    for (const auto& decide : decisions) {
        const qsizetype before = vm->focusItems().size();
        decide();
        ASSERT_EQ(vm->focusItems().size(), before - 1);
        EXPECT_EQ(vm->morningBriefText().toStdString(), rules().toStdString())
            << "with " << before - 1 << " items left";
    }
    EXPECT_NE(vm->morningBriefText(), shown);

    // An AI brief is not replaced by the rules' wording.
    ai.enabled = true;
    engine.answer.append(item(SignalSource::gmail, QStringLiteral("more")));
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    ASSERT_EQ(vm->morningBriefText(), QStringLiteral("AI brief"));
    vm->markDone(*vm->items()->item(idOf("more")));
    EXPECT_EQ(vm->morningBriefText(), QStringLiteral("AI brief"));
}

TEST_F(TodayActionsTest, theDateAndStreakFollowTheDay)
{
    EXPECT_EQ(vm->dateText(), QStringLiteral("Monday, December 14"));
    clock.setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59), QTimeZone::utc()));
    TodayViewModel late(engine, ai, streak, summarizer, center, clock, session);
    QSignalSpy date(&late, &TodayViewModel::dateTextChanged);
    QSignalSpy count(&late, &TodayViewModel::streakCountChanged);
    clock.setNow(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1), QTimeZone::utc()));
    streak.value = 4;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !date.isEmpty() && !count.isEmpty(); }, 5000));
    EXPECT_EQ(late.dateText(), QStringLiteral("Tuesday, December 15"));
    EXPECT_EQ(late.streakCount(), 4);
}

TEST_F(TodayActionsTest, theListModelUpdatesRowsInPlace)
{
    QSignalSpy reset(vm->items(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(vm->items(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(vm->items(), &QAbstractItemModel::rowsRemoved);
    const FocusItem fresh = item(SignalSource::linear, QStringLiteral("issue"));
    engine.answer = {engine.answer[0], fresh, engine.answer[2]};
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    EXPECT_EQ(ids(), (QStringList{"mail", "issue", "task"}));
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_TRUE(reset.isEmpty());
    // A new order of the same items is a reset.
    engine.answer = {engine.answer[2], engine.answer[0], engine.answer[1]};
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    EXPECT_EQ(ids(), (QStringList{"task", "mail", "issue"}));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(role(fresh.id, FocusItemListModel::IconNameRole).toString(),
              QStringLiteral("checklist"));
}

} // namespace
