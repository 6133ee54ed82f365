// The view models of the note input and the notes screen over the real services: blank notes,
// the confirmation that a reminder is set or cannot fire, the quick answers, and the screen's
// filters, order, labels, editor texts and links.
#include "NotesFixture.h"

#include "NoteInputViewModel.h"
#include "NotesViewModel.h"
#include "UrlOpener.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class NotesViewModelsTest : public NotesFixture
{
protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        start();
    }

    SignalNote note(const QString& id, const QDateTime& created, const QDateTime& updated)
    {
        return {id, std::nullopt, std::nullopt, std::nullopt, id, created, updated, std::nullopt};
    }

    QStringList listed(const NotesViewModel& vm) const
    {
        QStringList ids;
        for (const SignalNote& n : vm.filteredNotes())
            ids.append(n.id);
        return ids;
    }

    QList<QUrl> opened;
    UrlOpener opener{[this](const QUrl& url) {
        opened.append(url);
        return true;
    }};
};

} // namespace

TEST_F(NotesViewModelsTest, NoteInputConfirmsOnlyAReminderThatCanFire)
{
    NoteInputViewModel input(*reminders(), parser, store, clock);
    input.setItem(item());
    EXPECT_FALSE(input.submit(" \t "));
    EXPECT_TRUE(store.notes().isEmpty());

    // Notifications not granted: the reminder is kept, the user is told it cannot fire.
    ASSERT_TRUE(input.submit("remind me to call Bob in 1 hour"));
    EXPECT_TRUE(input.toastVisible());
    EXPECT_EQ(input.toastTitle(), "Reminder saved, but it cannot fire");

    ASSERT_TRUE(authorize());
    ASSERT_TRUE(input.submit("remind me"));
    EXPECT_TRUE(input.showClarification());
    EXPECT_EQ(input.clarificationPrompt(), "When should I remind you?");
    clock.setNow(berlin(15, 23, 30));
    input.selectQuickOption(2); // Tomorrow
    EXPECT_FALSE(input.showClarification());
    EXPECT_EQ(input.toastTitle(), "Reminder set");
    EXPECT_EQ(input.toastDetail(), "Tomorrow at 9:00 AM");
    EXPECT_EQ(store.reminders().last().intentSummary, "Check this");

    const QVariantList rows = input.notes();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.at(1).toMap().value("hasReminder").toBool());
}

TEST_F(NotesViewModelsTest, ToastTimeNamesTheDay)
{
    const QDateTime now = berlin(15, 10, 0);
    EXPECT_EQ(NoteInputViewModel::formattedTime(berlin(15, 23, 59), now, clock),
              "Today at 11:59 PM");
    EXPECT_EQ(NoteInputViewModel::formattedTime(berlin(16, 15, 30), now, clock),
              "Tomorrow at 3:30 PM");
    EXPECT_EQ(NoteInputViewModel::formattedTime(berlin(23, 9, 0), now, clock),
              "Wednesday at 9:00 AM");
}

TEST_F(NotesViewModelsTest, FiltersAndOrdersByCreationAndLastChange)
{
    const QDateTime now = clock.now();
    store.addNote(note("edited", now.addDays(-10), now.addSecs(-60)));
    store.addNote(note("week-edge", clock.addDays(now, -7), clock.addDays(now, -7)));
    store.addNote(note("too-old", clock.addDays(now, -7).addSecs(-1), now.addDays(-8)));
    store.addNote(note("today", now.addSecs(-3600), now.addSecs(-3600)));
    NotesViewModel vm(store, clock, opener);

    EXPECT_EQ(listed(vm), (QStringList{"edited", "today", "week-edge", "too-old"}));
    vm.setSortOrder("Oldest");
    EXPECT_EQ(listed(vm), (QStringList{"edited", "too-old", "week-edge", "today"}));
    vm.setDateFilter("This Week");
    EXPECT_EQ(listed(vm), (QStringList{"week-edge", "today"}));
    vm.setDateFilter("Today");
    EXPECT_EQ(listed(vm), (QStringList{"today"}));
    EXPECT_EQ(vm.emptySubtitle(), "No notes from today");

    // From 31 March the month reaches back to the last day of February.
    clock.setNow(QDateTime(QDate(2026, 3, 31), QTime(12, 0), QTimeZone("Europe/Berlin")));
    store.addNote(note(
        "feb-28", QDateTime(QDate(2026, 2, 28), QTime(12, 0), QTimeZone("Europe/Berlin")), now));
    vm.setDateFilter("This Month");
    EXPECT_TRUE(listed(vm).contains("feb-28"));
}

TEST_F(NotesViewModelsTest, EditorSavesOnlyAChangedTextAndLinksGoThroughTheOpener)
{
    const QDateTime now = clock.now();
    SignalNote linked = note("linked", now.addSecs(-61), now);
    linked.signalTitle = "Budget";
    linked.signalUrl = QUrl("https://mail.example.com/1");
    store.addNote(linked);
    store.addNote(note("plain", now.addSecs(-60), now));
    NotesViewModel vm(store, clock, opener);

    vm.openNote("linked");
    EXPECT_EQ(vm.editor().value("sourceSymbol"), "link");
    EXPECT_EQ(vm.editor().value("dateText"), "Created 1 minute ago  ·  Updated 0 seconds ago");
    EXPECT_TRUE(vm.openSource());
    vm.closeEditor("linked");
    EXPECT_EQ(store.note("linked")->updatedAt, now) << "unchanged text is not saved";
    vm.openNote("plain");
    EXPECT_EQ(vm.editor().value("sourceTitle"), "Personal Note");
    EXPECT_EQ(vm.editor().value("dateText"), "Created 1 minute ago");
    clock.advance(5);
    vm.closeEditor("");
    EXPECT_EQ(store.note("plain")->text, "");
    EXPECT_TRUE(vm.editor().isEmpty());

    EXPECT_FALSE(vm.openLink(QUrl("file:///etc/passwd")));
    EXPECT_TRUE(vm.openLink(QUrl("https://example.com/deck")));
    EXPECT_EQ(opened,
              (QList<QUrl>{QUrl("https://mail.example.com/1"), QUrl("https://example.com/deck")}));
    EXPECT_EQ(vm.characterCount("e\u0301👍🏽"), 2);
}

TEST(NotesViewModelLabel, MarkdownLinksShowTheirLabelAndLongTitlesAreCut)
{
    EXPECT_EQ(NotesViewModel::signalLabel("Re: [Q3 deck](https://x.example/d) notes"),
              "Re: Q3 deck notes");
    const QString fifty(50, QLatin1Char('a'));
    EXPECT_EQ(NotesViewModel::signalLabel(fifty), fifty);
    EXPECT_EQ(NotesViewModel::signalLabel(fifty + "b"), fifty.left(47) + "...");
}
