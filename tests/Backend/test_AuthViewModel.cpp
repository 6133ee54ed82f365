#include "AuthViewModel.h"
#include "Await.h"

#include "BackendKit.h"
#include "LogCapture.h"
#include "ServerFixture.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <gtest/gtest.h>

using ovra::AuthViewModel;
using Mode = ovra::AuthViewModel::AuthMode;
using State = ovra::AuthViewModel::AuthState;

namespace {

// The model's checks need no back end; the manager points at a port nothing listens on.
class AuthFormTest : public ::testing::Test
{
protected:
    ovra::test::BackendKit kit;
    std::unique_ptr<ovra::SupabaseManager> manager =
        kit.manager(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("anon"));
    AuthViewModel model{*manager};
};

TEST_F(AuthFormTest, EmailCheckMatchesTheWholeTextInAscii)
{
    const std::pair<const char*, bool> cases[] = {
        {"a@b.co", true},
        {"first.last+tag_x%y-z@mail.sub.example.org", true},
        {"a@b.c", false},            // last label needs two letters
        {" a@b.co", false},          // leading space
        {"a@b.co ", false},          // trailing space
        {"a@b.co\n", false},         // a trailing newline is not the end of the text
        {"j\u00f6rg@b.co", false},   // non-ASCII local part
        {"a@b\u00fccher.de", false}, // non-ASCII domain
        {"a@b.c0", false},
        {"@b.co", false},
        {"a@b", false},
    };
    for (const auto& [email, valid] : cases) {
        SCOPED_TRACE(email);
        model.setEmail(QString::fromUtf8(email));
        EXPECT_EQ(model.isEmailValid(), valid);
    }
}

TEST_F(AuthFormTest, FormCheckPerMode)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString composed = QStringLiteral("Passw\u00f6rd1");
    const QString decomposed = QStringLiteral("Passwo\u0308rd1");
    struct Case
    {
        const char* name;
        Mode mode;
        QString email;
        QString password;
        QString confirm;
        bool valid;
    };
    const Case cases[] = {
        {"sign-in with one character", Mode::Login, "a@b.co", "x", "", true},
        {"sign-in without password", Mode::Login, "a@b.co", "", "", false},
        {"sign-in with a bad address", Mode::Login, "a@b", "secret", "", false},
        {"sign-up with 7 characters", Mode::SignUp, "a@b.co", "1234567", "1234567", false},
        {"sign-up with 8 characters", Mode::SignUp, "a@b.co", "12345678", "12345678", true},
        {"8 emoji are 8 characters", Mode::SignUp, "a@b.co", QString(8, QChar(0x263A)),
         QString(8, QChar(0x263A)), true},
        {"7 family emoji are 7 characters, not 35 code units", Mode::SignUp, "a@b.co",
         family.repeated(7), family.repeated(7), false},
        {"confirmation differs in case", Mode::SignUp, "a@b.co", "Password1", "password1", false},
        {"composed and decomposed letters are equal", Mode::SignUp, "a@b.co", composed, decomposed,
         true},
        {"sign-up with a bad address", Mode::SignUp, "a@b.c", "12345678", "12345678", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setMode(c.mode);
        model.setEmail(c.email);
        model.setPassword(c.password);
        model.setConfirmPassword(c.confirm);
        EXPECT_EQ(model.isFormValid(), c.valid);
    }
}

TEST_F(AuthFormTest, ErrorDescriptionsBecomeUserTexts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Invalid login credentials (invalid_credentials)", "Invalid email or password"},
        {"INVALID LOGIN CREDENTIALS", "Invalid email or password"},
        {"Email not confirmed after a network hiccup",
         "Please check your email to confirm your account before signing in"},
        {"User already registered (user_already_exists)",
         "An account with this email already exists"},
        {"Password should be at least 8 characters. (weak_password)",
         "Password is too weak. Use at least 8 characters"},
        {"Password should be at least 8 characters.", "Something went wrong. Please try again"},
        {"Network connection failed: Offline", "Network error. Please check your connection"},
        {"new row violates row-level security policy for table \"users\"",
         "Account setup failed. Please contact support."},
        {"relation \"public.users\" does not exist",
         "Account setup failed. Please contact support."},
        {"Too many girls", "Account setup failed. Please contact support."}, // plain substring
        {"Something odd happened", "Something went wrong. Please try again"},
    };
    for (const auto& [description, text] : cases) {
        SCOPED_TRACE(description);
        EXPECT_EQ(AuthViewModel::userMessage(QString::fromUtf8(description)),
                  QString::fromUtf8(text));
    }
}

TEST_F(AuthFormTest, UnknownErrorsAreLoggedWithoutAddresses)
{
    ovra::test::LogCapture logs;
    AuthViewModel::userMessage(QStringLiteral("Email address \"jane.doe@example.com\" rejected"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[AuthViewModel] Unknown error: ")));
    EXPECT_FALSE(logs.contains(QStringLiteral("jane.doe@example.com")));
}

TEST_F(AuthFormTest, ToggleAndClearOnlyTouchWhatTheyOwn)
{
    model.setEmail(QStringLiteral("a@b.co"));
    model.setPassword(QStringLiteral("secret123"));
    model.setConfirmPassword(QStringLiteral("secret123"));
    model.setState(State::Error, QStringLiteral("Invalid email or password"));
    model.toggleMode();
    EXPECT_EQ(model.mode(), Mode::SignUp);
    EXPECT_EQ(model.state(), State::Idle);
    EXPECT_TRUE(model.password().isEmpty());
    EXPECT_TRUE(model.confirmPassword().isEmpty());
    EXPECT_EQ(model.email(), QStringLiteral("a@b.co"));

    model.setState(State::NeedsEmailConfirmation, QStringLiteral("a@b.co"));
    model.clearError();
    EXPECT_EQ(model.state(), State::NeedsEmailConfirmation);
    model.setState(State::Error, QStringLiteral("x"));
    model.clearError();
    EXPECT_EQ(model.state(), State::Idle);
}

TEST_F(AuthFormTest, InvalidFormAndEmptyResetAddressDoNothing)
{
    QSignalSpy states(&model, &AuthViewModel::stateChanged);
    model.setEmail(QStringLiteral("not an address"));
    model.setPassword(QStringLiteral("x"));
    ovra::test::await(model.submit());
    ovra::test::await(model.sendPasswordReset());
    EXPECT_EQ(states.size(), 0);
    EXPECT_FALSE(model.forgotPasswordSent());
}

// The whole road through the manager and client to a running ovra-server.
class AuthFlowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server->isRunning()); }

    std::unique_ptr<ovra::test::ServerFixture> server =
        std::make_unique<ovra::test::ServerFixture>();
    ovra::test::BackendKit kit;
    std::unique_ptr<ovra::SupabaseManager> manager =
        kit.manager(server->baseUrl(), server->anonKey());
    AuthViewModel model{*manager};

    void fill(Mode mode, const QString& email, const QString& password)
    {
        model.setMode(mode);
        model.setEmail(email);
        model.setPassword(password);
        model.setConfirmPassword(password);
    }
};

TEST_F(AuthFlowTest, SignUpSignInAndTheirErrors)
{
    const QString email = QStringLiteral("flow@example.com");
    fill(Mode::SignUp, email, QStringLiteral("correct horse"));
    ovra::test::await(model.submit());
    EXPECT_EQ(model.state(), State::Success);
    EXPECT_TRUE(manager->isAuthenticated());

    ovra::test::await(model.submit());
    EXPECT_EQ(model.state(), State::Error);
    EXPECT_EQ(model.stateText(), QStringLiteral("An account with this email already exists"));

    fill(Mode::Login, email, QStringLiteral("wrong horse"));
    ovra::test::await(model.submit());
    EXPECT_EQ(model.stateText(), QStringLiteral("Invalid email or password"));

    fill(Mode::Login, email, QStringLiteral("correct horse"));
    ovra::test::await(model.submit());
    EXPECT_EQ(model.state(), State::Success);
}

TEST_F(AuthFlowTest, PasswordResetMarksTheMailSent)
{
    server->signUp(QStringLiteral("reset@example.com"), QStringLiteral("correct horse"));
    model.setForgotPasswordEmail(QStringLiteral("reset@example.com"));
    ovra::test::await(model.sendPasswordReset());
    EXPECT_TRUE(model.forgotPasswordSent());
    EXPECT_EQ(model.state(), State::Idle);
}

TEST_F(AuthFlowTest, UnreachableBackEndReadsAsNetworkError)
{
    const QUrl url = server->baseUrl();
    server.reset();
    fill(Mode::Login, QStringLiteral("a@b.co"), QStringLiteral("x"));
    ovra::test::await(model.submit());
    EXPECT_EQ(model.stateText(), QStringLiteral("Network error. Please check your connection"));
    model.setForgotPasswordEmail(QStringLiteral("a@b.co"));
    ovra::test::await(model.sendPasswordReset());
    EXPECT_EQ(model.state(), State::Error);
    EXPECT_FALSE(model.forgotPasswordSent());
}

TEST(AuthConfirmationFlow, SignUpAwaitingConfirmationShowsTheAddress)
{
    ovra::test::ServerFixture::Options options;
    options.requireConfirmation = true;
    ovra::test::ServerFixture server(options);
    ovra::test::BackendKit kit;
    auto manager = kit.manager(server.baseUrl(), server.anonKey());
    AuthViewModel model(*manager);
    model.setMode(Mode::SignUp);
    model.setEmail(QStringLiteral("later@example.com"));
    model.setPassword(QStringLiteral("correct horse"));
    model.setConfirmPassword(QStringLiteral("correct horse"));
    ovra::test::await(model.submit());
    EXPECT_EQ(model.state(), State::NeedsEmailConfirmation);
    EXPECT_EQ(model.stateText(), QStringLiteral("later@example.com"));
    EXPECT_FALSE(manager->isAuthenticated());
}

} // namespace
