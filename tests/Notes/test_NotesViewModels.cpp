// The view models of the note input and the notes screen over the real services: blank notes,
// the confirmation that a reminder is set or cannot fire, the quick answers, and the screen's
// filters, order, labels, editor texts and links.
#include "NotesFixture.h"

#include "NoteInputViewModel.h"
#include "NotesViewModel.h"
#include "UrlOpener.h"

#include <QTest>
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

    // The time and the weekday follow the user's locale.
    const QLocale english;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NoteInputViewModel::formattedTime(berlin(15, 23, 59), now, clock), "Today at 23:59");
    EXPECT_EQ(NoteInputViewModel::formattedTime(berlin(23, 9, 0), now, clock), "Mittwoch at 09:00");
    QLocale::setDefault(english);
}

TEST_F(NotesViewModelsTest, NoteInputSaysWhatWasNotSaved)
{
    NoteInputViewModel input(*reminders(), parser, store, clock);
    input.setItem(item());
    ASSERT_TRUE(authorize());
    ASSERT_TRUE(input.submit("remind me"));
    ASSERT_TRUE(input.showClarification());

    refuseWrites();
    EXPECT_FALSE(input.submit("remind me to call Bob in 1 hour")) << "the field keeps the text";
    EXPECT_EQ(input.saveError(), "The note was not saved.");
    EXPECT_FALSE(input.toastVisible());
    input.selectQuickOption(0);
    EXPECT_EQ(input.saveError(), "The reminder was not saved.");
    EXPECT_TRUE(input.showClarification()) << "the question stays for another try";
    EXPECT_FALSE(input.toastVisible());
    EXPECT_EQ(store.notes(item().id()).size(), 1);
    EXPECT_TRUE(store.reminders().isEmpty());
    EXPECT_FALSE(ledger.decision(item().key));
    EXPECT_TRUE(center->pendingNotificationRequests().isEmpty());

    allowWrites();
    input.selectQuickOption(0);
    EXPECT_EQ(input.saveError(), "");
    EXPECT_EQ(input.toastTitle(), "Reminder set");
}

TEST_F(NotesViewModelsTest, EditorStoresTypingOncePausedAndDropsANoteLeftEmpty)
{
    NotesViewModel vm(store, clock, opener);
    vm.newNote();
    const QString id = vm.editor().value("id").toString();
    vm.editText("Buy");
    vm.editText("Buy milk");
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.note(id)->text == "Buy milk"; },
                                int(kWaitLimit.count())))
        << "stored while the editor is still open";
    EXPECT_FALSE(vm.editor().isEmpty());
    EXPECT_TRUE(vm.closeEditor("Buy milk"));

    // A new note closed empty is gone, also after a word typed and taken back.
    vm.newNote();
    vm.closeEditor("");
    vm.newNote();
    const QString retyped = vm.editor().value("id").toString();
    vm.editText("x");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return store.note(retyped)->text == "x"; }, int(kWaitLimit.count())));
    vm.closeEditor("");
    QStringList texts;
    for (const SignalNote& n : store.allNotes())
        texts.append(n.text);
    EXPECT_EQ(texts, QStringList{"Buy milk"});

    // Another note opened (a tapped reminder's) before typing pauses: the text is stored first.
    vm.openNote(id);
    vm.editText("Buy oat milk");
    vm.openNote("another");
    EXPECT_EQ(store.note(id)->text, "Buy oat milk");

    // Text still waiting for its pause is stored when the screen goes away.
    {
        NotesViewModel leaving(store, clock, opener);
        leaving.openNote(id);
        leaving.editText("Buy milk and bread");
    }
    EXPECT_EQ(store.note(id)->text, "Buy milk and bread");
}

TEST_F(NotesViewModelsTest, EditorKeepsATextThatWasNotSavedAndSaysSo)
{
    store.addNote(note("kept", clock.now(), clock.now()));
    NotesViewModel vm(store, clock, opener);
    vm.openNote("kept");
    refuseWrites();
    vm.editText("new words");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !vm.editorError().isEmpty(); }, int(kWaitLimit.count())));
    EXPECT_EQ(vm.editorError(), "The note was not saved.");
    EXPECT_FALSE(vm.closeEditor("new words"));
    EXPECT_EQ(vm.editor().value("id"), "kept") << "the editor stays open with the text";
    EXPECT_EQ(store.note("kept")->text, "kept");

    allowWrites();
    EXPECT_TRUE(vm.closeEditor("new words"));
    EXPECT_EQ(vm.editorError(), "");
    EXPECT_TRUE(vm.editor().isEmpty());
    EXPECT_EQ(store.note("kept")->text, "new words");
}

TEST_F(NotesViewModelsTest, ACardRendersOnlyTheStartOfALongNote)
{
    QString text;
    while (text.size() < 100000)
        text += QStringLiteral("**open ");
    store.addNote(note("long", clock.now(), clock.now()));
    ASSERT_TRUE(store.updateNote("long", text));
    NotesViewModel vm(store, clock, opener);
    const QString html = vm.cards().first().toMap().value("richText").toString();
    EXPECT_TRUE(html.startsWith("<span") && html.contains("**open"));
    EXPECT_LT(html.size(), 3 * NotesViewModel::kCardCharacters);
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
