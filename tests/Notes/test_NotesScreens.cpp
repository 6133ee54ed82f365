// The note input and the notes screen as Qt Quick scenes over real view models and services:
// typing a note with a reminder, the question with its quick answers, the cards, the editor and
// deleting; with light and dark screenshots.
#include "NotesFixture.h"

#include "NoteInputViewModel.h"
#include "NotesViewModel.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "UrlOpener.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

// The note input and the confirmation as the Today item detail hosts them.
const char* const kInputScene = R"(
import QtQuick
import Ovra

Rectangle {
    id: scene
    required property var input
    color: Theme.windowBackground
    Column {
        x: 24; y: 24; width: scene.width - 48; spacing: 12
        NoteInputView { width: parent.width; model: scene.input }
        ReminderConfirmationToast {
            visible: scene.input.toastVisible
            title: scene.input.toastTitle
            detail: scene.input.toastDetail
            canFire: scene.input.toastCanFire
            onDismissed: scene.input.dismissToast()
        }
    }
}
)";

class NotesScreensTest : public NotesFixture
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override
    {
        NotesFixture::SetUp();
        start();
        ASSERT_TRUE(authorize());
    }

    void show(const QUrl& source, const QVariantMap& properties, QSize size)
    {
        registerQmlTypes(*view.engine());
        view.setInitialProperties(properties);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(size);
        view.setSource(source);
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void showInput(NoteInputViewModel& input)
    {
        const QString file = path("NoteInputScene.qml");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(kInputScene);
        out.close();
        show(QUrl::fromLocalFile(file), {{"input", QVariant::fromValue(&input)}}, {520, 340});
    }

    void typeText(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(&view, c.toLatin1());
    }

    void typeInto(const QString& field, const QString& text)
    {
        scene.click(field);
        typeText(text);
    }

    bool showsText(const QString& text) const { return scene.visibleTexts().contains(text); }
    bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, int(kWaitLimit.count()));
    }
    void snapshot(const QString& name)
    {
        scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), name);
    }

    QQuickView view;
    QuickScene scene{view};
    QList<QUrl> opened;
    UrlOpener opener{[this](const QUrl& url) {
        opened.append(url);
        return true;
    }};
};

} // namespace

TEST_F(NotesScreensTest, TypingAReminderConfirmsItAndListsTheNote)
{
    NoteInputViewModel input(*reminders(), parser, store, clock);
    input.setItem(item());
    showInput(input);

    typeInto("noteField", "   ");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(scene.item("noteField")->property("text").toString(), "   ");
    QMetaObject::invokeMethod(scene.item("noteField"), "clear");

    // A note that cannot be stored stays in the field, with the word that it was not saved.
    refuseWrites();
    typeInto("noteField", "call Ann");
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return scene.shown("noteSaveError"); }));
    EXPECT_EQ(scene.text("noteSaveError"), "The note was not saved.");
    EXPECT_EQ(scene.item("noteField")->property("text").toString(), "call Ann");
    snapshot("notes-input-not-saved");
    allowWrites();
    QMetaObject::invokeMethod(scene.item("noteField"), "clear");

    typeInto("noteField", "Remind me to call Bob in 1 hour");
    EXPECT_TRUE(scene.shown("reminderHint"));
    scene.click("noteSend");
    ASSERT_TRUE(waitFor([&] { return scene.shown("reminderToast"); }));
    EXPECT_EQ(scene.text("toastTitle"), "Reminder set");
    EXPECT_EQ(scene.text("toastDetail"), "Today at 11:20 AM");
    EXPECT_EQ(scene.item("noteField")->property("text").toString(), "");
    EXPECT_EQ(scene.items("existingNote").size(), 1);
    EXPECT_TRUE(showsText("Remind me to call Bob in 1 hour"));
    snapshot("notes-input-reminder-set");

    scene.click("toastDismiss");
    EXPECT_FALSE(scene.shown("reminderToast"));
    typeInto("noteField", "ping me");
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return scene.shown("clarificationPanel"); }));
    EXPECT_EQ(scene.text("clarificationPrompt"), "When should I remind you?");
    snapshot("notes-input-question");
    scene.click("quickOption_3 hours");
    ASSERT_TRUE(waitFor([&] { return scene.shown("reminderToast"); }));
    EXPECT_FALSE(scene.shown("clarificationPanel"));
    EXPECT_EQ(scene.text("toastDetail"), "Today at 1:20 PM");
    EXPECT_EQ(store.pendingReminders().size(), 2);
}

TEST_F(NotesScreensTest, NotesScreenListsEditsAndDeletesNotes)
{
    NotesViewModel vm(store, clock, opener);
    show(QUrl("qrc:/Ovra/NotesScreen.qml"), {{"viewModel", QVariant::fromValue(&vm)}}, {760, 640});
    EXPECT_TRUE(showsText("No notes"));
    EXPECT_TRUE(showsText("Notes you add to items will appear here"));
    snapshot("notes-empty");

    reminders()->processNote("**Numbers** look *fine*; see [the deck](https://example.com/deck) "
                             "and ![chart](file:///etc/passwd)",
                             item("Re: [Q3 deck](https://x.example/d) for Friday"));
    clock.advance(120);
    reminders()->processNote("remind me to call Bob in 1 hour", item());
    clock.advance(60);
    ASSERT_TRUE(waitFor([&] { return scene.items("noteCard").size() == 2; }));
    EXPECT_TRUE(showsText("Re: Q3 deck for Friday"));
    for (QQuickItem* preview : scene.items("notePreview"))
        EXPECT_FALSE(preview->property("text").toString().contains("img")) << "no image is named";
    snapshot("notes-list");

    scene.click("newNoteButton");
    ASSERT_TRUE(waitFor([&] { return scene.shown("noteEditor"); }));
    EXPECT_TRUE(showsText("Personal Note"));
    typeText("Buy **milk**");
    EXPECT_EQ(scene.text("editorCount"), "12 characters");
    ASSERT_TRUE(waitFor([&] {
        const QList<SignalNote> all = store.allNotes();
        return std::any_of(all.begin(), all.end(),
                           [](const SignalNote& n) { return n.text == "Buy **milk**"; });
    })) << "stored once typing pauses, the editor still open";
    QQuickItem* preview = scene.items("editorPreview", false).value(0);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->property("richText").toString().isEmpty()) << "not rendered while hidden";
    scene.click("editorToggle");
    ASSERT_TRUE(waitFor([&] { return scene.shown("editorPreview"); }));
    EXPECT_TRUE(preview->property("richText").toString().contains("<b>milk</b>"));
    // The rendered note can be selected with the mouse, to copy it.
    const QPoint from = preview->mapToScene({1, preview->height() / 2}).toPoint();
    const QPoint to = preview->mapToScene({preview->width() - 1, preview->height() / 2}).toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&view, (from + to) / 2);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    EXPECT_EQ(preview->property("selectedText").toString(), "Buy milk");
    snapshot("notes-editor-preview");
    scene.click("editorSave");
    ASSERT_TRUE(waitFor([&] { return !scene.shown("noteEditor"); }));
    const QList<SignalNote> all = store.allNotes();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const SignalNote& n) { return n.text == "Buy **milk**"; }));
    EXPECT_EQ(scene.items("noteCard").size(), 3);

    SignalNote old;
    old.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    old.text = QStringLiteral("Written two days ago");
    old.createdAt = old.updatedAt = clock.now().addDays(-2);
    store.addNote(old);
    ASSERT_TRUE(waitFor([&] { return scene.items("noteCard").size() == 4; }));
    scene.click("dateChip_Today");
    EXPECT_EQ(scene.items("noteCard").size(), 3);
    QQuickItem* card = scene.items("noteCard").first();
    const QPointF centre = card->mapToScene({card->width() / 2, card->height() / 2});
    QTest::mouseMove(&view, centre.toPoint());
    QQuickItem* trash = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QQuickItem* t : scene.items("noteTrash"))
            trash = t->opacity() > 0.5 ? t : trash;
        return trash != nullptr;
    })) << "the trash shows while the pointer is over the card";
    scene.click(trash);
    ASSERT_TRUE(waitFor([&] { return scene.shown("deleteConfirmButton"); }));
    scene.click("deleteConfirmButton");
    ASSERT_TRUE(waitFor([&] { return scene.items("noteCard").size() == 2; }));
    EXPECT_EQ(store.allNotes().size(), 3) << "today's two and the older one";
}

TEST_F(NotesScreensTest, AnUnsavedNoteKeepsTheEditorOpenAndAnEmptyOneIsDropped)
{
    NotesViewModel vm(store, clock, opener);
    show(QUrl("qrc:/Ovra/NotesScreen.qml"), {{"viewModel", QVariant::fromValue(&vm)}}, {760, 640});
    scene.click("newNoteButton");
    ASSERT_TRUE(waitFor([&] { return scene.shown("noteEditor"); }));
    scene.click("editorBack");
    ASSERT_TRUE(waitFor([&] { return !scene.shown("noteEditor"); }));
    EXPECT_TRUE(store.allNotes().isEmpty()) << "a new note closed without a word";
    EXPECT_TRUE(showsText("No notes"));

    scene.click("newNoteButton");
    ASSERT_TRUE(waitFor([&] { return scene.shown("noteEditor"); }));
    refuseWrites();
    typeText("Draft");
    scene.click("editorSave");
    ASSERT_TRUE(waitFor([&] { return scene.shown("editorError"); }));
    EXPECT_EQ(scene.text("editorError"), "The note was not saved.");
    EXPECT_TRUE(scene.shown("noteEditor"));
    EXPECT_EQ(scene.item("editorText")->property("text").toString(), "Draft");
    snapshot("notes-editor-not-saved");

    allowWrites();
    scene.click("editorSave");
    ASSERT_TRUE(waitFor([&] { return !scene.shown("noteEditor"); }));
    ASSERT_EQ(store.allNotes().size(), 1);
    EXPECT_EQ(store.allNotes().first().text, "Draft");
}
