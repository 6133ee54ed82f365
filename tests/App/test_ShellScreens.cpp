// The running window over the application's object graph and a real local back end: the
// sign-in form, its error banner, the reset sheet's two faces, a sign-up that reaches the
// dashboard and its menu. Screenshots of each screen go to the build's screenshot folder.
#include "AppContextTest.h"
#include "AppShell.h"
#include "Await.h"
#include "BrowserStandIn.h"
#include "HoldingRelay.h"
#include "MailOutbox.h"
#include "OnboardingStateManager.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseKeychainStorage.h"
#include "WindowSnapshot.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class ShellScreensTest : public AppContextTest
{
protected:
    explicit ShellScreensTest(ServerFixture::Options options = {})
        : AppContextTest(std::move(options))
    {}

    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppContextTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(showWindow());
        ASSERT_TRUE(waitForRoute(AuthGate::Route::SignIn));
    }
    void showWindow()
    {
        shell = std::make_unique<AppShell>(*context);
        ASSERT_TRUE(shell->start());
        window = qobject_cast<QQuickWindow*>(shell->engine().rootObjects().value(0));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    /// A new graph and window over the same seams, as the next launch would have.
    void relaunch()
    {
        shell.reset();
        startContext(server.baseUrl());
        showWindow();
    }
    void TearDown() override
    {
        qunsetenv("OVRA_LOCAL_SERVER_DATA");
        shell.reset();
        AppContextTest::TearDown();
    }

    bool waitForRoute(AuthGate::Route route)
    {
        return QTest::qWaitFor([&] { return shell->gate().route() == route; }, 5000);
    }

    QQuickItem* item(const QString& name) const
    {
        QList<QQuickItem*> all{window->contentItem()};
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i]->objectName() == name && all[i]->isVisible())
                return all[i];
            all.append(all[i]->childItems());
        }
        return nullptr;
    }
    bool shows(const QString& name) const { return item(name) != nullptr; }
    /// Some visible item, named or not, reads `text`.
    bool showsText(const QString& text) const
    {
        QList<QQuickItem*> all{window->contentItem()};
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (!all[i]->isVisible())
                continue;
            if (all[i]->property("text").toString() == text)
                return true;
            all.append(all[i]->childItems());
        }
        return false;
    }
    // Through the property, which a MouseArea row redefines for itself.
    bool isEnabled(const QString& name) const
    {
        return item(name) && item(name)->property("enabled").toBool();
    }
    QString text(const QString& name) const
    {
        return item(name) ? item(name)->property("text").toString() : QString();
    }

    void click(const QString& name)
    {
        // Aim where the user sees the item: a change just made (a field shown) is laid out
        // only on the window's next polish, which a fast run can reach before.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window, 5000));
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        const QPointF centre = target->mapToScene({target->width() / 2, target->height() / 2});
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    void type(const QString& field, const QString& keys)
    {
        click(field);
        ASSERT_TRUE(item(field)->hasActiveFocus()) << field.toStdString();
        for (const QChar key : keys)
            QTest::keyClick(window, key.toLatin1());
    }

    /// Saves the window as <name>-light.png and <name>-dark.png.
    void snapshot(const QString& name)
    {
        const QString dir = QStringLiteral(OVRA_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(QCoro::waitFor(saveLightAndDark(*window, QDir(dir).filePath(name))))
            << name.toStdString();
    }

    /// Relaunches told the local back end's data folder, as its launcher tells the app, for the
    /// rest of the test; returns the folder its mails are kept in.
    QString relaunchOnTheLocalBackEnd()
    {
        const QString outbox = server.server().outbox().folder();
        qputenv("OVRA_LOCAL_SERVER_DATA", QFileInfo(outbox).path().toUtf8());
        relaunch();
        return outbox + QLatin1Char('/');
    }
    /// The shown path is `outbox`, copied as the user copies it (a click in it, select all,
    /// copy), and its button opens that folder.
    void expectOutboxOffered(const QString& outbox)
    {
        EXPECT_EQ(text("outboxPath"), outbox);
        QGuiApplication::clipboard()->clear();
        click("outboxPath");
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), outbox);

        const ovra::test::BrowserStandIn fileManager(QStringLiteral("file"));
        click("openOutbox");
        EXPECT_EQ(fileManager.opened, QList<QUrl>{QUrl::fromLocalFile(outbox)});
    }

    std::unique_ptr<AppShell> shell;
    QQuickWindow* window = nullptr;
};

/// Sign-ups wait for the address to be confirmed.
class ConfirmingShellScreensTest : public ShellScreensTest
{
protected:
    ConfirmingShellScreensTest() : ShellScreensTest({.requireConfirmation = true}) {}
};

TEST_F(ShellScreensTest, SignInButtonFollowsTheForm)
{
    snapshot(QStringLiteral("sign-in"));
    EXPECT_FALSE(isEnabled("primaryButton")) << "empty form";
    type("emailField", QStringLiteral("me@example.c"));
    type("passwordField", QStringLiteral("x"));
    EXPECT_FALSE(isEnabled("primaryButton")) << "one-letter top-level domain";
    type("emailField", QStringLiteral("o"));
    EXPECT_TRUE(isEnabled("primaryButton"));

    click("modeSwitch");
    EXPECT_EQ(text("primaryButton"), QStringLiteral("Create Account"));
    EXPECT_FALSE(shows("forgotPasswordButton"));
    type("passwordField", QStringLiteral("1234567"));
    type("confirmPasswordField", QStringLiteral("1234567"));
    EXPECT_FALSE(isEnabled("primaryButton")) << "seven characters";
    type("passwordField", QStringLiteral("8"));
    EXPECT_TRUE(shows("mismatchHint"));
    EXPECT_FALSE(isEnabled("primaryButton"));
    type("confirmPasswordField", QStringLiteral("8"));
    EXPECT_FALSE(shows("mismatchHint"));
    EXPECT_TRUE(isEnabled("primaryButton"));
    snapshot(QStringLiteral("sign-up"));
}

TEST_F(ShellScreensTest, FailedSignInShowsTheBannerUntilTheNextEdit)
{
    server.signUp(QStringLiteral("known@example.com"), QStringLiteral("right-pass"));
    type("emailField", QStringLiteral("known@example.com"));
    type("passwordField", QStringLiteral("wrong-pass"));
    click("primaryButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("errorMessage"); }, 5000));
    EXPECT_EQ(text("errorMessage"), QStringLiteral("Invalid email or password"));
    snapshot(QStringLiteral("sign-in-error"));
    type("passwordField", QStringLiteral("x"));
    EXPECT_FALSE(shows("errorMessage"));
}

const QString kResetIntro = QStringLiteral("Enter your email and we'll send you a reset link");

TEST_F(ShellScreensTest, ResetSheetGoesFromFormToConfirmation)
{
    server.signUp(QStringLiteral("forgot@example.com"), QStringLiteral("right-pass"));
    type("emailField", QStringLiteral("forgot@example.com"));
    click("forgotPasswordButton");
    ASSERT_TRUE(shows("resetSheet"));
    EXPECT_EQ(text("resetEmailField"), QStringLiteral("forgot@example.com"));
    EXPECT_TRUE(isEnabled("resetSend"));
    snapshot(QStringLiteral("reset-sheet"));

    click("resetSend");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("resetDone"); }, 5000));
    EXPECT_FALSE(shows("resetSend"));
    EXPECT_TRUE(showsText(kResetIntro)) << "the header stays on both faces";
    EXPECT_TRUE(showsText(QStringLiteral("Reset Password")));
    EXPECT_EQ(text("resetHeading"), QStringLiteral("Check your email"));
    EXPECT_EQ(text("resetSentMessage"),
              QStringLiteral("We sent a password reset link to forgot@example.com"));
    EXPECT_FALSE(shows("outboxPath"));
    EXPECT_FALSE(shows("openOutbox"));
    snapshot(QStringLiteral("reset-sheet-sent"));
    click("resetDone");
    EXPECT_FALSE(shows("resetSheet"));

    click("forgotPasswordButton");
    EXPECT_TRUE(shows("resetSend")) << "the next opening starts on the form";
    for (int i = 0; i < 18; ++i)
        QTest::keyClick(window, Qt::Key_Backspace);
    click("resetEmailField");
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_FALSE(isEnabled("resetSend")) << "empty address";
    click("resetCancel");
    EXPECT_FALSE(shows("resetSheet"));
}

// The local back end writes its mails to its data folder's outbox instead of sending them: the
// confirmation says where the link is, when the app was told that folder, in a path the user can
// copy, and opens the folder.
TEST_F(ShellScreensTest, OnTheLocalBackEndTheResetConfirmationNamesTheOutbox)
{
    const QString outbox = relaunchOnTheLocalBackEnd();
    ASSERT_TRUE(waitForRoute(AuthGate::Route::SignIn));
    server.signUp(QStringLiteral("local@example.com"), QStringLiteral("right-pass"));
    type("emailField", QStringLiteral("local@example.com"));
    click("forgotPasswordButton");
    click("resetSend");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("resetDone"); }, 5000));
    EXPECT_TRUE(showsText(kResetIntro));
    EXPECT_EQ(text("resetHeading"), QStringLiteral("Open the link in the saved email"));
    EXPECT_EQ(text("resetSentMessage"),
              QStringLiteral("This back end keeps its mails instead of sending them. The reset "
                             "link for local@example.com is in a file in this folder:"));
    const QStringList mails = server.server().outbox().messages();
    ASSERT_FALSE(mails.isEmpty()) << "the mail is where it says";
    EXPECT_TRUE(mails.last().startsWith(
        QStringLiteral("To: local@example.com\nSubject: Reset your password")));
    snapshot(QStringLiteral("reset-sheet-sent-local"));
    expectOutboxOffered(outbox);
}

// The same for the confirmation of a sign-up.
TEST_F(ConfirmingShellScreensTest, OnTheLocalBackEndTheSignUpConfirmationNamesTheOutbox)
{
    const QString outbox = relaunchOnTheLocalBackEnd();
    ASSERT_TRUE(waitForRoute(AuthGate::Route::SignIn));
    click("modeSwitch");
    type("emailField", QStringLiteral("new@example.com"));
    type("passwordField", QStringLiteral("long-enough"));
    type("confirmPasswordField", QStringLiteral("long-enough"));
    click("primaryButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("backToSignIn"); }, 5000));
    EXPECT_EQ(text("confirmationHeading"), QStringLiteral("Open the link in the saved email"));
    EXPECT_EQ(text("confirmationMessage"),
              QStringLiteral("This back end keeps its mails instead of sending them. The "
                             "confirmation link for <b>new@example.com</b> is in a file in this "
                             "folder:"));
    EXPECT_FALSE(server.confirmationLink(QStringLiteral("new@example.com")).isEmpty())
        << "the mail is where it says";
    snapshot(QStringLiteral("sign-up-confirmation-local"));
    expectOutboxOffered(outbox);
}

// A hosted back end sends its mails. Told of a local back end's data folder all the same (left
// in the environment from another run, say), the app names no outbox for a back end elsewhere.
TEST_F(ShellScreensTest, OnAHostedBackEndNoOutboxIsNamed)
{
    qputenv("OVRA_LOCAL_SERVER_DATA", QFileInfo(server.server().outbox().folder()).path().toUtf8());
    shell.reset();
    startContext(QUrl(QStringLiteral("https://project.hosted.invalid")));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const std::unique_ptr<QObject> auth(shell->views().newAuthViewModel());
    EXPECT_EQ(auth->property("mailOutbox").toString().toStdString(), "");
}

TEST_F(ShellScreensTest, SignUpReachesTheDashboardAndItsMenu)
{
    click("modeSwitch");
    type("emailField", QStringLiteral("new@example.com"));
    type("passwordField", QStringLiteral("long-enough"));
    type("confirmPasswordField", QStringLiteral("long-enough"));
    click("primaryButton");
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));

    // What the onboarding does when the user finishes it.
    context->onboarding.advance(OnboardingState::dashboardUnlocked);
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Dashboard));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("welcomeScreen"); }, 10000));
    EXPECT_FALSE(shows("menuButton"));
    snapshot(QStringLiteral("welcome"));

    EXPECT_FALSE(isEnabled("skipButton")) << "no skipping before the start-up load ends";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shows("skipButton") && isEnabled("skipButton"); }, 5000));
    click("skipButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shows("welcomeScreen"); }, 10000));
    ASSERT_TRUE(shows("menuButton"));
    click("menuButton");
    ASSERT_TRUE(shows("menuPanel"));
    EXPECT_TRUE(isEnabled("navItem_Today"));
    EXPECT_TRUE(isEnabled("navItem_Settings"));
    EXPECT_TRUE(isEnabled("navItem_Notes"));
    EXPECT_TRUE(shows("navItem_Check for Updates..."));
    snapshot(QStringLiteral("main-window-menu"));
    click("menuCatchLayer");
    EXPECT_FALSE(shows("menuPanel"));

    QSignalSpy quit(&shell->engine(), &QQmlEngine::quit);
    click("menuButton");
    click("navItem_Quit Ovra");
    EXPECT_EQ(quit.count(), 1);
}

// The secret store refuses the stored session at launch: a note over the sign-in screen says so,
// and "Try Again" signs the user back in once the store answers. A session it refused to keep,
// and a sign-out whose wipe it refused, are told the same way, each with Try Again; another
// user's sign-in waits under that note until the wipe is done.
TEST_F(ShellScreensTest, TheSecretStoresRefusalsAreToldOverTheScreen)
{
    const QString email = QStringLiteral("kept@example.com");
    server.signUp(email, QStringLiteral("right-pass"));
    await(context->supabase.signIn(email, QStringLiteral("right-pass")));
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));
    EXPECT_FALSE(shows("secretStoreBanner"));

    keychain.setFailing(true);
    ASSERT_NO_FATAL_FAILURE(relaunch());
    ASSERT_TRUE(waitForRoute(AuthGate::Route::SignIn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("secretStoreBanner"); }, 5000));
    EXPECT_EQ(text("secretStoreTitle"), QStringLiteral("Ovra could not read your keyring"));
    EXPECT_EQ(text("secretStoreRetryButton"), QStringLiteral("Try Again"));
    snapshot(QStringLiteral("secret-store-unreadable"));
    keychain.setFailing(false);
    click("secretStoreRetryButton");
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));
    EXPECT_FALSE(shows("secretStoreBanner"));

    // A renewed session the store refuses to keep: this run goes on, the next start will not.
    keychain.setFailing(true);
    await(context->supabase.client().auth().refreshSession());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("secretStoreBanner"); }, 5000));
    EXPECT_EQ(text("secretStoreTitle"), QStringLiteral("Ovra could not save your sign-in"));
    EXPECT_FALSE(text("secretStoreMessage").contains(QStringLiteral("collection")))
        << "the store's own words go to the log";
    snapshot(QStringLiteral("secret-store-not-saved"));
    keychain.setFailing(false);
    click("secretStoreRetryButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shows("secretStoreBanner"); }, 5000));
    EXPECT_EQ(keychain.count(SupabaseKeychainStorage::kService), 1);

    keychain.setFailing(true);
    await(context->supabase.client().auth().signOut());
    ASSERT_TRUE(waitForRoute(AuthGate::Route::SignIn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("secretStoreBanner"); }, 5000));
    EXPECT_EQ(text("secretStoreTitle"), QStringLiteral("Ovra could not clear your keyring"));
    snapshot(QStringLiteral("secret-store-not-cleared"));

    const QString other = QStringLiteral("other@example.com");
    server.signUp(other, QStringLiteral("other-pass"));
    await(context->supabase.signIn(other, QStringLiteral("other-pass")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return text("secretStoreMessage").contains(QStringLiteral("Your sign-in goes on")); },
        5000));
    EXPECT_EQ(shell->gate().route(), AuthGate::Route::SignIn);
    snapshot(QStringLiteral("secret-store-sign-in-waits"));
    keychain.setFailing(false);
    click("secretStoreRetryButton");
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));
    EXPECT_FALSE(shows("secretStoreBanner"));
}

// Every session of the user was ended elsewhere (a password reset): the next launch does not
// open a dashboard whose every call fails, but the sign-in screen, which says why.
TEST_F(ShellScreensTest, ASessionEndedElsewhereIsToldOnTheSignInScreen)
{
    const QString email = QStringLiteral("reset@example.com");
    server.signUp(email, QStringLiteral("right-pass"));
    await(context->supabase.signIn(email, QStringLiteral("right-pass")));
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));
    SupabaseClient& client = context->supabase.client();
    const SupabaseResponse loggedOut =
        await(client.send("POST",
                          client.endpoint(QStringLiteral("auth/v1/logout"),
                                          {{QStringLiteral("scope"), QStringLiteral("global")}}),
                          client.headersWithToken(client.auth().currentSession()->accessToken)));
    ASSERT_TRUE(loggedOut.ok()) << loggedOut.status;

    ASSERT_NO_FATAL_FAILURE(relaunch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("signedOutReason"); }, 5000));
    EXPECT_EQ(shell->gate().route(), AuthGate::Route::SignIn);
    EXPECT_TRUE(text("errorMessage").startsWith(QStringLiteral("You were signed out")))
        << text("errorMessage").toStdString();
    snapshot(QStringLiteral("session-ended-elsewhere"));
}

// A sign-up while the last user's wipe is unfinished: the account is made and its session
// waits, so the form gives way to a note that offers Try Again only, which opens the account
// once the keyring answers.
TEST_F(ShellScreensTest, ASignUpWaitingForTheLastUsersWipeOffersTryAgainOnly)
{
    server.signUp(QStringLiteral("first@example.com"), QStringLiteral("right-pass"));
    await(context->supabase.signIn(QStringLiteral("first@example.com"),
                                   QStringLiteral("right-pass")));
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));
    keychain.setFailing(true);
    await(context->supabase.client().auth().signOut());
    ASSERT_TRUE(waitForRoute(AuthGate::Route::SignIn));

    click("modeSwitch");
    type("emailField", QStringLiteral("second@example.com"));
    type("passwordField", QStringLiteral("second-pass"));
    type("confirmPasswordField", QStringLiteral("second-pass"));
    click("primaryButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("sessionWaitingRetry"); }, 5000));
    EXPECT_FALSE(shows("primaryButton")) << "Create Account would only say the account exists";
    EXPECT_FALSE(shows("modeSwitch"));
    EXPECT_FALSE(shows("errorMessage"));
    snapshot(QStringLiteral("sign-up-waits"));

    click("sessionWaitingRetry");
    ASSERT_TRUE(QTest::qWaitFor([&] { return isEnabled("sessionWaitingRetry"); }, 5000))
        << "the keyring still refuses: the note stays";
    keychain.setFailing(false);
    click("sessionWaitingRetry");
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));
}

// Something in front of the back end refuses the session's refreshes for a while: the user
// stays signed in on their route, is told the server is out of reach, and the note goes once
// requests pass again.
TEST_F(ShellScreensTest, ABackEndOutOfReachIsToldAndTheSessionKept)
{
    server.signUp(QStringLiteral("away@example.com"), QStringLiteral("right-pass"));
    await(
        context->supabase.signIn(QStringLiteral("away@example.com"), QStringLiteral("right-pass")));
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));
    HoldingRelay gateway(server.baseUrl().port());
    gateway.answerInstead({"/auth/v1/user", "/auth/v1/token"}, 401,
                          R"({"message":"Invalid authentication credentials"})");
    shell.reset();
    startContext(gateway.url());
    SupabaseAuth::Timing timing;
    timing.retryDelay = std::chrono::milliseconds(50);
    timing.maxRetryDelay = std::chrono::milliseconds(200);
    context->supabase.client().auth().setTiming(timing);
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("backEndBanner"); }, 10000));
    EXPECT_EQ(text("backEndTitle"), QStringLiteral("Ovra cannot reach its server"));
    ASSERT_TRUE(waitForRoute(AuthGate::Route::Onboarding));
    EXPECT_TRUE(context->supabase.isAuthenticated());
    snapshot(QStringLiteral("back-end-out-of-reach"));

    EXPECT_EQ(text("backEndRetryButton"), QStringLiteral("Try Again"));

    gateway.stopAnswering();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shows("backEndBanner"); }, 10000))
        << "tried again by itself";
    EXPECT_TRUE(context->supabase.isAuthenticated());
}

// The desktop's quit shortcut ends the application on any screen, the sign-in form included.
TEST_F(ShellScreensTest, TheQuitShortcutQuits)
{
    QSignalSpy quit(&shell->engine(), &QQmlEngine::quit);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
}

} // namespace
