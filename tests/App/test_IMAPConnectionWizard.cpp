// The IMAP connection wizard on screen: a real view model over a fake client, driven through
// clicks and key presses, with a screenshot of every step (light and dark).
#include "FakeIMAPClient.h"
#include "FakeIMAPCloudSync.h"
#include "IMAPAccountManager.h"
#include "IMAPConnectionViewModel.h"
#include "IMAPKeychainManager.h"
#include "IMAPTrustedCertificates.h"
#include "InMemoryKeychain.h"
#include "NotificationCenter.h"
#include "PersistenceController.h"
#include "QmlTypes.h"
#include "QuickScene.h"
#include "UserDefaults.h"

#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class IMAPConnectionWizardTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    IMAPConnectionWizardTest()
    {
        m_vm.setConnectPause(std::chrono::milliseconds(1));
        registerQmlTypes(*m_view.engine());
        m_view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&m_vm)}});
        m_view.setResizeMode(QQuickView::SizeRootObjectToView);
        m_view.resize(480, 520);
        m_view.setSource(QUrl(QStringLiteral("qrc:/Ovra/IMAPConnectionView.qml")));
    }

    void SetUp() override
    {
        ASSERT_EQ(m_view.status(), QQuickView::Ready)
            << m_view.errors().value(0).toString().toStdString();
        m_view.show();
        m_view.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_view));
    }

    /// Hidden items count too: each name must be unique in the whole scene.
    QList<QQuickItem*> items(const char* name) const
    {
        return m_scene.items(QLatin1String(name), false);
    }

    QQuickItem* item(const char* name) const
    {
        const QList<QQuickItem*> found = items(name);
        EXPECT_EQ(found.size(), 1) << name;
        return found.value(0);
    }

    bool shown(const char* name) const
    {
        const QQuickItem* found = item(name);
        return found && found->isVisible();
    }

    QString text(const char* name) const { return item(name)->property("text").toString(); }

    /// Waits until no section on screen is still fading in or out.
    bool settle() const
    {
        return QTest::qWaitFor(
            [&] {
                for (const QQuickItem* i : m_scene.allItems()) {
                    if (!i->objectName().endsWith(QLatin1String("Reveal")) ||
                        !i->parentItem()->isVisible())
                        continue;
                    const qreal target = i->property("shown").toBool() ? 1 : 0;
                    if (i->property("progress").toReal() != target)
                        return false;
                }
                return true;
            },
            10000);
    }

    QString step() const { return text("stepTitle"); }

    /// Scrolls the enclosing step so the item is on screen, as a user would.
    static void reveal(QQuickItem* target)
    {
        for (QQuickItem* p = target->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            auto* content = p->property("contentItem").value<QQuickItem*>();
            const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal room = p->property("contentHeight").toReal() - p->height();
            p->setProperty("contentY", std::clamp(top - 20, 0.0, std::max(room, 0.0)));
            return;
        }
    }

    void click(const char* name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target && target->isVisible()) << name;
        reveal(target);
        const QPointF centre = target->mapToScene({target->width() / 2, target->height() / 2});
        QTest::mouseClick(&m_view, Qt::LeftButton, {}, centre.toPoint());
    }

    void type(const char* field, const QString& keys)
    {
        click(field);
        ASSERT_TRUE(item(field)->hasActiveFocus()) << field;
        typeKeys(keys);
    }

    void typeKeys(const QString& keys)
    {
        for (const char key : keys.toLatin1())
            QTest::keyClick(&m_view, key);
    }

    /// Starts a connection test that the fake server holds for a second.
    void startHeldTest()
    {
        type("emailField", QStringLiteral("ann@fastmail.com"));
        click("nextButton");
        type("passwordField", QStringLiteral("pw"));
        m_client.testDelay = std::chrono::milliseconds(1000);
        click("nextButton");
    }

    /// Whether the running attempt's own connection was told to stop.
    bool testWasCancelled() const { return m_client.testCalls.last().token.isCancelled(); }

    bool waitForStep(const QString& title)
    {
        return QTest::qWaitFor([&] { return step() == title; }, 5000);
    }

    void snapshot(const QString& name)
    {
        m_scene.snapshot(QStringLiteral(OVRA_SCREENSHOT_DIR), name);
    }

    PersistenceController m_store{QStringLiteral(":memory:")};
    InMemoryKeychain m_backing;
    IMAPKeychainManager m_keychain{m_backing};
    FakeIMAPClient m_client;
    FakeIMAPCloudSync m_cloud{m_keychain};
    NotificationCenter m_center;
    UserDefaults m_defaults{QStringLiteral(":memory:")};
    IMAPAccountManager m_manager{m_store, m_keychain, m_client, m_cloud, m_center, m_defaults};
    IMAPTrustedCertificates m_trusted{m_defaults};
    IMAPConnectionViewModel m_vm{m_manager, m_client,
                                 [](const QString&, const QMap<QString, QString>&) {}, &m_trusted};
    QQuickView m_view;
    QuickScene m_scene{m_view};
};

} // namespace

TEST_F(IMAPConnectionWizardTest, gmailAccountThroughAllFourSteps)
{
    QSignalSpy completed(m_view.rootObject(), SIGNAL(completed()));
    QSignalSpy cancelled(m_view.rootObject(), SIGNAL(cancelled()));
    QSignalSpy dismissed(m_view.rootObject(), SIGNAL(dismissed()));

    // E-mail step: an address keyboard, and nothing until the address is valid (two letters
    // after the last dot).
    const auto hints =
        Qt::InputMethodHints(item("emailField")->property("inputMethodHints").toInt());
    EXPECT_TRUE(hints.testFlags(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText));
    EXPECT_EQ(step(), QStringLiteral("Email Address"));
    EXPECT_FALSE(item("nextButton")->isEnabled());
    EXPECT_FALSE(shown("backButton"));
    type("emailField", QStringLiteral("ann@gmail.c"));
    EXPECT_FALSE(shown("providerRow"));
    EXPECT_FALSE(item("nextButton")->isEnabled());
    typeKeys(QStringLiteral("om"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_vm.email(), QStringLiteral("ann@gmail.com"));
    EXPECT_TRUE(item("nextButton")->isEnabled());
    EXPECT_TRUE(shown("providerRow"));
    EXPECT_EQ(text("providerName"), QStringLiteral("Gmail"));
    EXPECT_TRUE(shown("appPasswordWarning"));
    const QStringList emailTexts = m_scene.visibleTexts();
    EXPECT_TRUE(emailTexts.contains(QStringLiteral("Requires App Password")));
    EXPECT_TRUE(emailTexts.contains(QStringLiteral("Create App Password Now")));
    snapshot(QStringLiteral("imap-wizard-1-email"));

    // Credentials step: app-password texts, instructions open, server settings closed.
    click("nextButton");
    ASSERT_EQ(step(), QStringLiteral("Credentials"));
    EXPECT_EQ(text("nextButton"), QStringLiteral("Connect"));
    EXPECT_TRUE(shown("backButton"));
    EXPECT_FALSE(item("nextButton")->isEnabled());
    EXPECT_EQ(item("passwordField")->property("placeholderText").toString(),
              QStringLiteral("Paste your app password"));
    EXPECT_TRUE(shown("passwordWarning"));
    EXPECT_TRUE(shown("instructionSteps"));
    EXPECT_FALSE(shown("serverSettings"));
    type("passwordField", QStringLiteral("abcd efgh"));
    EXPECT_EQ(m_vm.password(), QStringLiteral("abcd efgh"));
    EXPECT_TRUE(item("nextButton")->isEnabled());
    click("instructionsHeader");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(shown("instructionSteps"));
    EXPECT_FALSE(m_vm.showAppPasswordInstructions());
    click("advancedSettingsButton");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shown("serverSettings"));
    EXPECT_FALSE(shown("advancedSettingsButton"));
    EXPECT_EQ(text("serverSettingsTitle"), QStringLiteral("Override Settings"));
    snapshot(QStringLiteral("imap-wizard-2-credentials"));

    // Testing step: held while the fake server answers.
    m_client.testDelay = std::chrono::milliseconds(1000);
    click("nextButton");
    ASSERT_TRUE(waitForStep(QStringLiteral("Connecting")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("statusTitle") == "Authenticating..."; }));
    EXPECT_FALSE(shown("bottomBar"));
    EXPECT_TRUE(shown("progressList"));
    EXPECT_TRUE(shown("cancelButton"));
    EXPECT_EQ(text("testingMessage"), QStringLiteral("Authenticating..."));
    snapshot(QStringLiteral("imap-wizard-3-testing"));

    // Result step: the stored account and Done, which completes and dismisses.
    ASSERT_TRUE(waitForStep(QStringLiteral("Done")));
    EXPECT_EQ(text("resultTitle"), QStringLiteral("Account Connected!"));
    EXPECT_TRUE(shown("accountCard"));
    EXPECT_TRUE(m_scene.visibleTexts().contains(QStringLiteral("ann@gmail.com")));
    EXPECT_TRUE(shown("bottomBar"));
    EXPECT_FALSE(shown("backButton"));
    EXPECT_FALSE(shown("nextButton"));
    EXPECT_FALSE(shown("tryAgainButton"));
    EXPECT_EQ(m_manager.accounts().size(), 1);
    snapshot(QStringLiteral("imap-wizard-4-connected"));
    click("doneButton");
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
}

TEST_F(IMAPConnectionWizardTest, failedTestShowsTipsAndEditSettingsGoesBack)
{
    type("emailField", QStringLiteral("ann@proton.me"));
    click("nextButton");
    type("passwordField", QStringLiteral("bridge-pw"));
    m_client.testResults = {failedTest(IMAPConnectionError::hostNotFound())};
    click("nextButton");
    ASSERT_TRUE(waitForStep(QStringLiteral("Done")));

    EXPECT_EQ(text("resultTitle"), QStringLiteral("Connection Failed"));
    EXPECT_EQ(text("resultExplanation"), QStringLiteral("Email server not found"));
    EXPECT_FALSE(shown("accountCard"));
    EXPECT_FALSE(shown("doneButton"));
    QStringList tips;
    for (const QQuickItem* tip : items("tip"))
        tips.append(tip->property("text").toString());
    EXPECT_EQ(tips,
              (QStringList{QStringLiteral("Verify the IMAP server address is correct"),
                           QStringLiteral("Check your internet connection"),
                           QStringLiteral("For ProtonMail, make sure Bridge is running"),
                           QStringLiteral("ProtonMail requires the Bridge app to be running")}));
    snapshot(QStringLiteral("imap-wizard-4-failed"));

    click("editSettingsButton");
    ASSERT_EQ(step(), QStringLiteral("Credentials"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shown("serverSettings"));
    EXPECT_EQ(m_vm.password(), QStringLiteral("bridge-pw"));
    EXPECT_TRUE(m_manager.accounts().isEmpty());
}

// A local bridge with its own certificate: the failed result shows the fingerprint, and
// trusting it stores the choice for that host and port and runs the test again.
TEST_F(IMAPConnectionWizardTest, localServerCertificateCanBeTrustedFromTheResult)
{
    const QSslCertificate own = QSslConfiguration::systemCaCertificates().value(0);
    ASSERT_FALSE(own.isNull());
    type("emailField", QStringLiteral("ann@proton.me"));
    click("nextButton");
    type("passwordField", QStringLiteral("bridge-pw"));
    IMAPConnectionResult untrusted = failedTest(IMAPConnectionError::certificateError("x"));
    untrusted.untrustedCertificate = own;
    IMAPConnectionResult passed;
    passed.success = true;
    m_client.testResults = {untrusted, passed};
    click("nextButton");
    ASSERT_TRUE(waitForStep(QStringLiteral("Done")));
    EXPECT_TRUE(shown("certificateTrust"));
    EXPECT_EQ(text("certificateFingerprint"), IMAPTrustedCertificates::fingerprint(own));
    snapshot(QStringLiteral("imap-wizard-4-certificate"));

    click("trustCertificateButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_manager.accounts().size() == 1; }, 5000));
    EXPECT_EQ(m_trusted.trustedDigest(QStringLiteral("127.0.0.1"), 1143),
              own.digest(QCryptographicHash::Sha256));
    EXPECT_FALSE(shown("certificateTrust"));
}

// The providers whose regular password does not work say so on both steps, each in its own
// words on the e-mail step.
TEST_F(IMAPConnectionWizardTest, providerWarningsOnBothSteps)
{
    struct Case
    {
        const char* provider;
        const char* address;
        const char* warning;
    };
    const Case cases[] = {
        {"yahoo", "ann@yahoo.com",
         "Your regular Yahoo password will NOT work. Generate an App Password from your Yahoo "
         "Account security settings first."},
        {"icloud", "ann@icloud.com",
         "Your regular iCloud password will NOT work. Generate an App-Specific Password from "
         "appleid.apple.com first."},
        {"protonmail", "ann@proton.me",
         "ProtonMail requires the ProtonMail Bridge app to be installed and running on your Mac."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        item("emailField")->setProperty("text", QString());
        type("emailField", QString::fromLatin1(c.address));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(shown("appPasswordWarning"));
        EXPECT_TRUE(m_scene.visibleTexts().contains(QString::fromUtf8(c.warning)));
        snapshot(QStringLiteral("imap-wizard-warning-%1-email").arg(c.provider));

        click("nextButton");
        ASSERT_EQ(step(), QStringLiteral("Credentials"));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(shown("passwordWarning"));
        snapshot(QStringLiteral("imap-wizard-warning-%1-credentials").arg(c.provider));
        click("backButton");
        ASSERT_EQ(step(), QStringLiteral("Email Address"));
    }
}

TEST_F(IMAPConnectionWizardTest, otherServerNeedsAHostAndOffersTheSecurityChoices)
{
    type("emailField", QStringLiteral("ann@example.org"));
    EXPECT_EQ(text("providerName"), QStringLiteral("Other Email"));
    EXPECT_FALSE(shown("appPasswordWarning"));
    click("nextButton");

    EXPECT_FALSE(shown("passwordWarning"));
    EXPECT_FALSE(shown("advancedSettingsButton"));
    EXPECT_TRUE(shown("serverSettings"));
    EXPECT_EQ(text("serverSettingsTitle"), QStringLiteral("IMAP Server Settings"));
    EXPECT_EQ(item("usernameField")->property("placeholderText").toString(),
              QStringLiteral("ann@example.org"));
    type("passwordField", QStringLiteral("pw"));
    EXPECT_FALSE(item("nextButton")->isEnabled());
    type("hostField", QStringLiteral("mail.example.org"));
    EXPECT_TRUE(item("nextButton")->isEnabled());

    QQuickItem* picker = item("securityPicker");
    const QPointF middle = picker->mapToScene({picker->width() / 2, picker->height() / 2});
    QTest::mouseClick(&m_view, Qt::LeftButton, {}, middle.toPoint());
    EXPECT_EQ(m_vm.imapSecurity(), IMAPSecurity::tls);

    click("backButton");
    EXPECT_EQ(step(), QStringLiteral("Email Address"));
}

TEST_F(IMAPConnectionWizardTest, closingDuringTheTestAddsNoAccount)
{
    QSignalSpy cancelled(m_view.rootObject(), SIGNAL(cancelled()));
    QSignalSpy dismissed(m_view.rootObject(), SIGNAL(dismissed()));
    startHeldTest();
    ASSERT_TRUE(waitForStep(QStringLiteral("Connecting")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_client.testCalls.isEmpty(); }, 5000));

    click("closeButton");
    EXPECT_TRUE(testWasCancelled());
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_vm.isRunning(); }, 5000));
    EXPECT_TRUE(m_manager.accounts().isEmpty());
    EXPECT_EQ(step(), QStringLiteral("Connecting"));
}

TEST_F(IMAPConnectionWizardTest, cancelDuringTheTestStartsOver)
{
    startHeldTest();
    ASSERT_TRUE(waitForStep(QStringLiteral("Connecting")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_client.testCalls.isEmpty(); }, 5000));

    click("cancelButton");
    EXPECT_TRUE(testWasCancelled());
    EXPECT_EQ(step(), QStringLiteral("Email Address"));
    EXPECT_EQ(item("emailField")->property("text").toString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_vm.isRunning(); }, 5000));
    EXPECT_EQ(step(), QStringLiteral("Email Address"));
    EXPECT_TRUE(m_manager.accounts().isEmpty());
}

// Sections come and go through a fade combined with a move: the provider row and the server
// settings from the top, the e-mail step's warning from the bottom; the instructions in 0.2 s.
// Each is slowed down while its state early in the animation is read, so that the reading does
// not depend on how fast the machine draws frames.
TEST_F(IMAPConnectionWizardTest, sectionsFadeAndMoveInAndOut)
{
    const auto progress = [&](const char* reveal) {
        return item(reveal)->property("progress").toReal();
    };
    const auto setDuration = [&](const char* reveal, int ms) {
        item(reveal)->setProperty("duration", ms);
    };
    // Early in the entry: the room asked for and the opacity follow the progress, the content
    // sits towards the edge it comes from. The room is read as asked for: a layout grants it a
    // frame later, rounded to whole pixels.
    const auto entering = [&](const char* reveal, const char* content) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return progress(reveal) > 0; }, 10000)) << reveal;
        const qreal p = progress(reveal);
        EXPECT_LT(p, 0.5) << reveal;
        QQuickItem* part = item(content);
        EXPECT_DOUBLE_EQ(item(reveal)->implicitHeight(), part->height() * p) << reveal;
        EXPECT_DOUBLE_EQ(part->parentItem()->opacity(), p) << reveal;
        return part->mapToItem(item(reveal), QPointF(0, 0)).y();
    };

    setDuration("providerRowReveal", 60'000);
    setDuration("appPasswordWarningReveal", 60'000);
    type("emailField", QStringLiteral("ann@gmail.co"));
    EXPECT_LT(entering("providerRowReveal", "providerRow"), 0);
    typeKeys(QStringLiteral("m"));
    EXPECT_GT(entering("appPasswordWarningReveal", "appPasswordWarning"), 0);

    // The credentials step: the server section at the default pace, the instructions in 0.2 s.
    click("nextButton");
    ASSERT_EQ(step(), QStringLiteral("Credentials"));
    EXPECT_FALSE(shown("serverSettings")); // closed at once while the step was off screen
    EXPECT_EQ(item("serverSettingsReveal")->property("duration").toInt(), 350);
    setDuration("serverSettingsReveal", 60'000);
    click("advancedSettingsButton");
    EXPECT_LT(entering("serverSettingsReveal", "serverSettings"), 0);
    // At the default pace again, the section enters anew from where it stands.
    setDuration("serverSettingsReveal", 350);
    m_vm.setShowAdvancedSettings(false);
    m_vm.setShowAdvancedSettings(true);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shown("serverSettings"));
    EXPECT_EQ(item("serverSettingsReveal")->height(), item("serverSettings")->height());

    EXPECT_EQ(item("instructionStepsReveal")->property("duration").toInt(), 200);
    setDuration("instructionStepsReveal", 60'000);
    click("instructionsHeader");
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress("instructionStepsReveal") < 1; }, 10000));
    EXPECT_GT(progress("instructionStepsReveal"), 0.5);
    EXPECT_TRUE(shown("instructionSteps")); // still leaving
    setDuration("instructionStepsReveal", 200);
    click("instructionsHeader");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shown("instructionSteps"));
    click("instructionsHeader");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(shown("instructionSteps"));
}
