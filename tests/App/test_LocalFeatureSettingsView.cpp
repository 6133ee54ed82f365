// The Messages and Mail panels of the settings screen over a feature whose state the test
// sets: which card, rows and counts show in each state, which feature operation each control
// calls, and light and dark screenshots of both panels.
#include "Clock.h"
#include "LocalDatabaseFeature.h"
#include "LocalFeaturePanelViewModel.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "UserDefaults.h"

#include <QFile>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

using Kind = LocalFeatureStatus::Kind;

const QDateTime kNow(QDate(2026, 3, 10), QTime(18, 0), Qt::UTC);

/// A feature whose state the test sets; it counts the operations the panel calls.
class ScriptedFeature : public LocalDatabaseFeature
{
public:
    ScriptedFeature(UserDefaults& defaults, const Clock& clock)
        : LocalDatabaseFeature(defaults, clock, QStringLiteral("scriptedPath"), {}, nullptr)
    {}

    struct State
    {
        bool on = false;
        bool consent = false;
        Kind kind = Kind::disabled;
        QString text;
        int count = 0;
        std::optional<QDateTime> lastSync;
        bool syncing = false;
        std::optional<QString> error;
    };

    void set(const State& state)
    {
        m_state = state;
        setSyncing(state.syncing);
        setLastError(state.error);
        Q_EMIT changed();
    }

    bool isSwitchedOn() const override { return m_state.on; }
    bool hasUserConsent() const override { return m_state.consent; }
    LocalFeatureStatus::Kind statusKind() const override { return m_state.kind; }
    QString statusText() const override { return m_state.text; }
    int messageCount() const override { return m_state.count; }
    std::optional<QDateTime> lastSyncTime() const override { return m_state.lastSync; }

    QCoro::Task<LocalFeatureStatus> enable() override
    {
        ++enables;
        co_return LocalFeatureStatus(Kind::ready);
    }
    QCoro::Task<> sync() override
    {
        ++syncs;
        co_return;
    }
    void disable() override { ++disables; }
    void deleteAllData() override { ++deletes; }

    int enables = 0;
    int syncs = 0;
    int disables = 0;
    int deletes = 0;

private:
    State m_state;
};

class LocalFeatureSettingsViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    /// Both panels as the settings screen stacks them: Messages above Mail.
    void show()
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("Panels.qml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(import QtQuick
import QtQuick.Layouts
import Ovra
Rectangle {
    required property var messages
    required property var mail
    width: 600; height: 1000; color: Theme.windowBackground
    ColumnLayout {
        x: 24; y: 24; width: 552; spacing: 24
        LocalFeatureSettingsView { viewModel: parent.parent.messages }
        FeatureDivider {}
        LocalFeatureSettingsView { viewModel: parent.parent.mail }
    }
})");
        file.close();
        registerQmlTypes(*view.engine());
        view.setInitialProperties({{QStringLiteral("messages"), QVariant::fromValue(&messages)},
                                   {QStringLiteral("mail"), QVariant::fromValue(&mail)}});
        view.setSource(QUrl::fromLocalFile(file.fileName()));
        ASSERT_EQ(view.status(), QQuickView::Ready)
            << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    /// The one visible item of that name inside the panel.
    QQuickItem* in(const QString& panel, const QString& name) const
    {
        QList<QQuickItem*> found;
        for (QQuickItem* item : scene.items(name)) {
            for (QQuickItem* up = item; up; up = up->parentItem()) {
                if (up->objectName() == panel) {
                    found.append(item);
                    break;
                }
            }
        }
        EXPECT_LE(found.size(), 1) << name.toStdString();
        return found.value(0);
    }

    bool shownIn(const QString& panel, const QString& name) const
    {
        return in(panel, name) != nullptr;
    }

    QString statValue(const QString& panel, const QString& stat) const
    {
        QQuickItem* item = in(panel, stat);
        if (!item)
            return {};
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == QStringLiteral("statValue"))
                return child->property("text").toString();
        }
        return {};
    }

    void snapshot(const QString& name)
    {
        QTest::qWait(50);
        scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), name);
    }

    ManualClock clock{kNow, QTimeZone::utc()};
    UserDefaults defaults{QStringLiteral(":memory:")};
    ScriptedFeature messagesFeature{defaults, clock};
    ScriptedFeature mailFeature{defaults, clock};
    LocalFeaturePanelViewModel messages{LocalFeaturePanelViewModel::messagesTexts(),
                                        messagesFeature};
    LocalFeaturePanelViewModel mail{LocalFeaturePanelViewModel::mailTexts(), mailFeature};
    QTemporaryDir dir;
    QQuickView view;
    QuickScene scene{view};
};

TEST_F(LocalFeatureSettingsViewTest, EachStateShowsItsCardRowsAndCounts)
{
    show();
    const QString panel = QStringLiteral("messagesPanel");
    const struct
    {
        const char* name;
        ScriptedFeature::State state;
        bool enabledCard;
        QString label;
        QString count;
        bool lastSync;
        bool syncing;
        bool warning;
        QString error;
        bool data;
        QString stored;
    } cases[] = {
        {"never enabled", {}, false, {}, {}, false, false, false, {}, false, {}},
        {"ready with thousands",
         {true, true, Kind::ready, {}, 4321, kNow.addSecs(-300)},
         true,
         QStringLiteral("Enabled"),
         QStringLiteral("4321"),
         true,
         false,
         false,
         {},
         true,
         QStringLiteral("4321 messages stored locally")},
        {"one message, never synced",
         {true, true, Kind::ready, {}, 1},
         true,
         QStringLiteral("Enabled"),
         QStringLiteral("1"),
         false,
         false,
         false,
         {},
         true,
         QStringLiteral("1 messages stored locally")},
        {"syncing",
         {true, true, Kind::syncing, {}, 2, kNow, true},
         true,
         QStringLiteral("Enabled"),
         QStringLiteral("2"),
         true,
         true,
         false,
         {},
         true,
         QStringLiteral("2 messages stored locally")},
        // No access hides the last error behind the warning.
        {"no access",
         {true,
          true,
          Kind::noAccess,
          QStringLiteral("No file access"),
          0,
          {},
          false,
          QStringLiteral("Could not open the database")},
         true,
         QStringLiteral("No file access"),
         QStringLiteral("0"),
         false,
         false,
         true,
         {},
         true,
         {}},
        // An error status alone shows only in the label.
        {"error status",
         {true, true, Kind::error, QStringLiteral("Error: disk")},
         true,
         QStringLiteral("Error: disk"),
         QStringLiteral("0"),
         false,
         false,
         false,
         {},
         true,
         {}},
        {"format changed",
         {true,
          true,
          Kind::schemaChanged,
          QStringLiteral("Database format changed"),
          0,
          {},
          false,
          QStringLiteral("Database format changed")},
         true,
         QStringLiteral("Database format changed"),
         QStringLiteral("0"),
         false,
         false,
         false,
         QStringLiteral("Database format changed"),
         true,
         {}},
        {"disabled, consent kept",
         {false, true, Kind::disabled},
         false,
         {},
         {},
         false,
         false,
         false,
         {},
         true,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messagesFeature.set(c.state);
        EXPECT_EQ(shownIn(panel, QStringLiteral("enabledCard")), c.enabledCard);
        EXPECT_EQ(shownIn(panel, QStringLiteral("disabledCard")), !c.enabledCard);
        if (c.enabledCard) {
            EXPECT_EQ(in(panel, QStringLiteral("statusLabel"))->property("text").toString(),
                      c.label);
            EXPECT_EQ(statValue(panel, QStringLiteral("countStat")), c.count);
            EXPECT_EQ(shownIn(panel, QStringLiteral("lastSyncStat")), c.lastSync);
            EXPECT_EQ(shownIn(panel, QStringLiteral("syncingRow")), c.syncing);
            EXPECT_EQ(shownIn(panel, QStringLiteral("featureSyncButton")), !c.syncing);
        }
        EXPECT_EQ(shownIn(panel, QStringLiteral("warningMessage")), c.warning);
        QQuickItem* error = in(panel, QStringLiteral("errorText"));
        EXPECT_EQ(error ? error->property("text").toString() : QString(), c.error);
        EXPECT_EQ(shownIn(panel, QStringLiteral("dataManagement")), c.data);
        QQuickItem* stored = in(panel, QStringLiteral("storedText"));
        EXPECT_EQ(stored ? stored->property("text").toString() : QString(), c.stored);
    }

    messagesFeature.set({true, true, Kind::ready, {}, 1204, kNow.addSecs(-300)});
    mailFeature.set({false, true, Kind::noAccess, QStringLiteral("No file access")});
    snapshot(QStringLiteral("local-feature-panels"));
}

TEST_F(LocalFeatureSettingsViewTest, ControlsCallOneOperationEachAndCancelsCallNone)
{
    show();
    const QString panel = QStringLiteral("mailPanel");
    mailFeature.set({false, false, Kind::disabled});

    // The file setting is saved once the edit ends, not at every key.
    QQuickItem* field = in(panel, QStringLiteral("databasePathField"));
    ASSERT_TRUE(field);
    scene.click(field);
    for (const char c : QByteArrayLiteral("/home/ann/Envelope Index"))
        QTest::keyClick(&view, c);
    EXPECT_EQ(mailFeature.databasePath(), QString());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(mailFeature.databasePath(), QStringLiteral("/home/ann/Envelope Index"));
    // Typed and then "Enable" at once: the sheet's feature reads the new file.
    scene.click(field);
    QTest::keyClick(&view, Qt::Key_End);
    QTest::keyClick(&view, '2');
    EXPECT_EQ(mailFeature.databasePath(), QStringLiteral("/home/ann/Envelope Index"));

    // "Enable" opens the sheet; its "Cancel" enables nothing.
    scene.click(in(panel, QStringLiteral("featureEnableButton")));
    EXPECT_EQ(mailFeature.databasePath(), QStringLiteral("/home/ann/Envelope Index2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown(QStringLiteral("consentEnable")); }));
    EXPECT_TRUE(scene.visibleTexts().contains(QStringLiteral("Enable Mail on this computer")));
    snapshot(QStringLiteral("local-feature-mail-consent"));
    scene.click(QStringLiteral("consentCancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown(QStringLiteral("consentEnable")); }));
    EXPECT_EQ(mailFeature.enables, 0);
    EXPECT_FALSE(mail.showConsentDialog());

    scene.click(in(panel, QStringLiteral("featureEnableButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.shown(QStringLiteral("consentEnable")); }));
    scene.click(QStringLiteral("consentEnable"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.shown(QStringLiteral("consentEnable")); }));
    EXPECT_EQ(mailFeature.enables, 1);

    mailFeature.set({true, true, Kind::ready, {}, 3, kNow});
    scene.click(in(panel, QStringLiteral("featureSyncButton")));
    EXPECT_EQ(mailFeature.syncs, 1);
    scene.click(in(panel, QStringLiteral("disableButton")));
    EXPECT_EQ(mailFeature.disables, 1);

    // Deleting asks first; only the alert's "Delete" deletes.
    scene.click(in(panel, QStringLiteral("deleteDataButton")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene.shown(QStringLiteral("confirmDeleteButton")); }));
    EXPECT_TRUE(scene.visibleTexts().contains(QStringLiteral("Delete Mail Data")));
    snapshot(QStringLiteral("local-feature-mail-delete"));
    scene.click(QStringLiteral("cancelDeleteButton"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !scene.shown(QStringLiteral("confirmDeleteButton")); }));
    EXPECT_EQ(mailFeature.deletes, 0);
    scene.click(in(panel, QStringLiteral("deleteDataButton")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return scene.shown(QStringLiteral("confirmDeleteButton")); }));
    scene.click(QStringLiteral("confirmDeleteButton"));
    EXPECT_EQ(mailFeature.deletes, 1);
    EXPECT_EQ(messagesFeature.enables + messagesFeature.syncs + messagesFeature.disables +
                  messagesFeature.deletes,
              0);
}

} // namespace
