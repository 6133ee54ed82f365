// The shared views of the local-data features: what each shows, which action each control
// reports, and light and dark screenshots.
#include "Await.h"
#include "Clock.h"
#include "ConsentDialogViewModel.h"
#include "ConsentPrompt.h"
#include "ContactStore.h"
#include "EventStore.h"
#include "FullDiskAccessWarningViewModel.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "UserDefaults.h"

#include <QFile>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kLongError = QStringLiteral(
    "The database could not be read because another program holds it open; close it and "
    "try again, or wait for the next sync to read it.");

class LocalFeatureViewsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void show(const QUrl& source, const QVariantMap& properties = {})
    {
        registerQmlTypes(*view.engine());
        view.setInitialProperties(properties);
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.setSource(source);
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void snapshot(const QString& name)
    {
        scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), name);
    }

    /// A QML file of the test's own (views placed on the window background, as in the app).
    QUrl harness(const QByteArray& qml)
    {
        EXPECT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("Harness.qml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(qml);
        return QUrl::fromLocalFile(file.fileName());
    }

    /// The window's consent dialog over the prompt, as the app shows it.
    void showPrompt(ConsentPrompt& prompt)
    {
        show(harness(R"(import QtQuick
import Ovra
Rectangle {
    required property var prompt
    width: 480; height: 640; color: Theme.windowBackground
    ConsentDialog { anchors.fill: parent; visible: parent.prompt.isAsking; viewModel: parent.prompt.dialog }
})"),
             {{QStringLiteral("prompt"), QVariant::fromValue<QObject*>(&prompt)}});
    }

    QTemporaryDir dir;
    QQuickView view;
    QuickScene scene{view};
};

TEST_F(LocalFeatureViewsTest, ConsentDialogReportsEachChoiceOncePerPressOrShortcut)
{
    ConsentDialogViewModel model;
    QSignalSpy consented(&model, &ConsentDialogViewModel::consented);
    QSignalSpy cancelled(&model, &ConsentDialogViewModel::cancelled);
    show(QUrl(QStringLiteral("qrc:/Ovra/ConsentDialogView.qml")),
         {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&model)}});
    // The Messages feature's own sheet.
    const QStringList texts = scene.visibleTexts();
    for (const QString& expected :
         {QStringLiteral("Enable Messages on this computer"),
          QStringLiteral("Experimental Feature"),
          QStringLiteral("Read your local Messages database"),
          QStringLiteral("No data ever leaves your device"),
          QStringLiteral("Read-only \u2014 cannot send or modify messages"),
          QStringLiteral("This feature may break with future updates. If the Messages database "
                         "format changes, OVRA will automatically disable this feature."),
          QStringLiteral("I Understand, Enable")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    for (const QString& point : model.consentPoints() + model.guaranteePoints())
        EXPECT_TRUE(texts.contains(point)) << point.toStdString();
    snapshot(QStringLiteral("local-consent-dialog"));

    scene.click(QStringLiteral("consentEnable"));
    EXPECT_EQ(consented.size(), 1);
    EXPECT_EQ(cancelled.size(), 0);
    scene.click(QStringLiteral("consentCancel"));
    EXPECT_EQ(cancelled.size(), 1);
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(consented.size(), 2);
    QTest::keyClick(&view, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(cancelled.size(), 2);
    EXPECT_EQ(consented.size(), 2);
}

TEST_F(LocalFeatureViewsTest, ConsentPromptAsksAboutCalendarsOrRemindersInTheirOwnWords)
{
    UserDefaults defaults{QStringLiteral(":memory:")};
    ManualClock clock;
    EventStore store(defaults, clock, {});
    ConsentPrompt prompt;
    prompt.install(store);
    showPrompt(prompt);
    const QStringList messagesOnly{
        QStringLiteral("Enable Messages on this computer"), QStringLiteral("Experimental Feature"),
        QStringLiteral("Read your local Messages database"),
        QStringLiteral("No data ever leaves your device"),
        QStringLiteral("This feature may break with future updates. If the Messages database "
                       "format changes, OVRA will automatically disable this feature.")};
    const struct
    {
        EventStore::EntityType type;
        QString name;
        QStringList texts;
        bool granted;
    } cases[] = {
        {EventStore::EntityType::Event,
         QStringLiteral("calendars"),
         {QStringLiteral("Allow Calendar Access"),
          QStringLiteral("Read the calendars on this computer"),
          QStringLiteral("Read-only \u2014 cannot add, change or delete events"),
          QStringLiteral("Allow")},
         true},
        {EventStore::EntityType::Reminder,
         QStringLiteral("reminders"),
         {QStringLiteral("Allow Reminders Access"),
          QStringLiteral("Read the reminder lists on this computer"),
          QStringLiteral("Mark a reminder completed when you do so in Today"),
          QStringLiteral("Don't Allow")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QCoro::Task<EventStore::AccessResult> access = store.requestFullAccess(c.type);
        ASSERT_TRUE(prompt.isAsking());
        const QStringList texts = scene.visibleTexts();
        for (const QString& expected : c.texts)
            EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
        for (const QString& other : messagesOnly)
            EXPECT_FALSE(texts.contains(other)) << other.toStdString();
        // Reminders can be marked completed from Today: never called read-only.
        if (c.type == EventStore::EntityType::Reminder) {
            for (const QString& text : texts)
                EXPECT_FALSE(text.contains(QStringLiteral("read-only"), Qt::CaseInsensitive))
                    << text.toStdString();
        }
        snapshot(QStringLiteral("local-consent-") + c.name);

        scene.click(c.granted ? QStringLiteral("consentEnable") : QStringLiteral("consentCancel"));
        EXPECT_EQ(test::await(std::move(access)).granted, c.granted);
        EXPECT_FALSE(prompt.isAsking());
    }
}

TEST_F(LocalFeatureViewsTest, ConsentPromptAsksForTheAddressBookOnceAndKeepsTheAnswer)
{
    UserDefaults defaults{QStringLiteral(":memory:")};
    ContactStore store(defaults, dir.filePath(QStringLiteral("contacts")));
    ConsentPrompt prompt;
    prompt.install(store);
    showPrompt(prompt);
    QCoro::Task<ContactStore::AccessResult> access = store.requestAccess();
    ASSERT_TRUE(prompt.isAsking());
    const QStringList texts = scene.visibleTexts();
    for (const QString& expected :
         {QStringLiteral("Allow Contacts Access"),
          QStringLiteral("Read the address book on this computer (vCard files)"),
          QStringLiteral("Read-only \u2014 cannot add, change or delete contacts"),
          QStringLiteral("Allow"), QStringLiteral("Don't Allow")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("No data ever leaves your device")));
    snapshot(QStringLiteral("local-consent-contacts"));

    scene.click(QStringLiteral("consentCancel"));
    EXPECT_FALSE(test::await(std::move(access)).granted);
    EXPECT_EQ(store.authorizationStatus(), ContactStore::AuthorizationStatus::Denied);
    // Answered once: the store does not ask again.
    EXPECT_FALSE(test::await(store.requestAccess()).granted);
    EXPECT_FALSE(prompt.isAsking());
}

TEST_F(LocalFeatureViewsTest, FullDiskAccessWarningNamesTheDatabaseAndAsksOncePerPress)
{
    FullDiskAccessWarningViewModel model;
    model.setAppName(QStringLiteral("Mail"));
    QSignalSpy asked(&model, &FullDiskAccessWarningViewModel::openSettingsRequested);
    show(harness(R"(import QtQuick
import Ovra
Rectangle {
    required property var viewModel
    width: 384; height: warning.implicitHeight + 24; color: Theme.windowBackground
    FullDiskAccessWarning { id: warning; x: 12; y: 12; width: 360; viewModel: parent.viewModel }
})"),
         {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&model)}});
    EXPECT_TRUE(
        scene.text(QStringLiteral("warningMessage")).contains(QStringLiteral("Mail database")));
    snapshot(QStringLiteral("local-full-disk-access-warning"));

    scene.click(QStringLiteral("openSettingsButton"));
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(LocalFeatureViewsTest, SmallViewsShowTheirInputsAndLongErrorsWrap)
{
    const QUrl gallery = harness(R"(import QtQuick
import Ovra
Rectangle {
    property string longError
    width: 320; height: column.implicitHeight + 24; color: Theme.windowBackground
    Column {
        id: column
        x: 12; y: 12; width: 296; spacing: 10
        ExperimentalBadge {}
        CompactPrivacyPoint { icon: "lock.shield.fill"; text: "Stays on this computer" }
        CompactStatItem { value: "1,204"; label: "Messages indexed" }
        IntegrationErrorRow { objectName: "errorRow"; width: parent.width; error: parent.parent.longError }
        ConsentPoint { width: parent.width; text: "Read your local Messages database" }
        GuaranteePoint { width: parent.width; icon: "lock.shield.fill"; text: "No data ever leaves your device" }
    }
})");
    show(gallery, {{QStringLiteral("longError"), kLongError}});

    const QStringList texts = scene.visibleTexts();
    for (const QString& expected :
         {QStringLiteral("Experimental"), QStringLiteral("Stays on this computer"),
          QStringLiteral("1,204"), QStringLiteral("Messages indexed"), kLongError,
          QStringLiteral("Read your local Messages database"),
          QStringLiteral("No data ever leaves your device")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    QQuickItem* error = scene.item(QStringLiteral("errorText"));
    ASSERT_TRUE(error);
    EXPECT_GT(error->property("lineCount").toInt(), 1);
    EXPECT_FALSE(error->property("truncated").toBool());
    snapshot(QStringLiteral("local-feature-components"));
}

} // namespace
