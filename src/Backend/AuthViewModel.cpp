#include "AuthViewModel.h"

#include "Async.h"
#include "Log.h"
#include "SupabaseError.h"
#include "SupabaseManager.h"
#include "Text.h"

#include <QPointer>
#include <QRegularExpression>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AuthViewModel");
constexpr int kMinimumPasswordLength = 8;

struct Rule
{
    QStringList anyOf;
    QStringList allOf;
    const char* text;
};

// Checked in order on the lower-cased description; the first match gives the text.
const Rule kRules[] = {
    {{"invalid login credentials", "invalid_credentials"}, {}, "Invalid email or password"},
    {{"email not confirmed", "email_not_confirmed"},
     {},
     "Please check your email to confirm your account before signing in"},
    {{"user already registered"}, {}, "An account with this email already exists"},
    {{}, {"password", "weak"}, "Password is too weak. Use at least 8 characters"},
    {{"network", "connection"}, {}, "Network error. Please check your connection"},
    {{"row-level security", "rls", "policy"}, {}, "Account setup failed. Please contact support."},
    {{}, {"relation", "does not exist"}, "Account setup failed. Please contact support."},
};

bool matches(const Rule& rule, const QString& lowered)
{
    const auto has = [&](const QString& part) { return lowered.contains(part); };
    if (!rule.anyOf.isEmpty())
        return std::any_of(rule.anyOf.begin(), rule.anyOf.end(), has);
    return std::all_of(rule.allOf.begin(), rule.allOf.end(), has);
}

QString describe(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const SupabaseError*>(&e))
        return error->description();
    return QString::fromUtf8(e.what());
}

} // namespace

AuthViewModel::AuthViewModel(SupabaseManager& supabase, QString mailOutbox, QObject* parent)
    : QObject(parent), m_supabase(supabase), m_mailOutbox(std::move(mailOutbox))
{
    connect(&m_supabase, &SupabaseManager::signedOutReasonChanged, this,
            &AuthViewModel::signedOutReasonChanged);
    connect(&m_supabase, &SupabaseManager::sessionWaitingChanged, this, [this] {
        Q_EMIT sessionWaitingChanged();
        Q_EMIT formChanged();
    });
}

bool AuthViewModel::sessionWaiting() const
{
    return m_supabase.sessionWaiting();
}

void AuthViewModel::retryWaitingSession()
{
    if (m_retryingSession || !sessionWaiting())
        return;
    async::spawn(this, retrySession(), QStringLiteral("Waiting session retry"));
}

QCoro::Task<> AuthViewModel::retrySession()
{
    QPointer self(this);
    m_retryingSession = true;
    Q_EMIT sessionWaitingChanged();
    co_await m_supabase.retrySecretStore();
    if (!self)
        co_return;
    m_retryingSession = false;
    Q_EMIT sessionWaitingChanged();
}

QString AuthViewModel::signedOutReason() const
{
    return m_supabase.signedOutReason();
}

template <typename T>
void AuthViewModel::update(T& field, const T& value, void (AuthViewModel::*changed)(),
                           bool formInput)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
    if (formInput)
        Q_EMIT formChanged();
}

void AuthViewModel::setMode(AuthMode mode)
{
    update(m_mode, mode, &AuthViewModel::modeChanged, true);
}

void AuthViewModel::setState(AuthState state, const QString& text)
{
    if (m_state == state && m_stateText == text)
        return;
    m_state = state;
    m_stateText = text;
    Q_EMIT stateChanged();
}

void AuthViewModel::setEmail(const QString& email)
{
    update(m_email, email, &AuthViewModel::emailChanged, true);
}

void AuthViewModel::setPassword(const QString& password)
{
    update(m_password, password, &AuthViewModel::passwordChanged, true);
}

void AuthViewModel::setConfirmPassword(const QString& confirmPassword)
{
    update(m_confirmPassword, confirmPassword, &AuthViewModel::confirmPasswordChanged, true);
}

void AuthViewModel::setShowForgotPassword(bool show)
{
    update(m_showForgotPassword, show, &AuthViewModel::showForgotPasswordChanged, false);
}

void AuthViewModel::setForgotPasswordEmail(const QString& email)
{
    update(m_forgotPasswordEmail, email, &AuthViewModel::forgotPasswordEmailChanged, false);
}

void AuthViewModel::setForgotPasswordSent(bool sent)
{
    update(m_forgotPasswordSent, sent, &AuthViewModel::forgotPasswordSentChanged, false);
}

bool AuthViewModel::isEmailValid() const
{
    // ASCII only; the whole text must match, so surrounding spaces or a newline fail.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}")));
    return pattern.match(m_email).hasMatch();
}

bool AuthViewModel::isFormValid() const
{
    // A second submit would only be told the account exists.
    if (sessionWaiting() || !isEmailValid())
        return false;
    if (m_mode == AuthMode::Login)
        return !m_password.isEmpty();
    return isPasswordLongEnough() && passwordsMatch();
}

bool AuthViewModel::isPasswordLongEnough() const
{
    return text::graphemeCount(m_password) >= kMinimumPasswordLength;
}

bool AuthViewModel::passwordsMatch() const
{
    return text::nfcEquals(m_password, m_confirmPassword);
}

QCoro::Task<> AuthViewModel::submit()
{
    if (!isFormValid())
        co_return;
    setState(AuthState::Loading);
    const bool signingUp = m_mode == AuthMode::SignUp;
    log::info(kComponent, QStringLiteral("Submitting %1 for %2")
                              .arg(signingUp ? QStringLiteral("signup") : QStringLiteral("login"),
                                   redact::email(m_email)));
    if (signingUp)
        co_await signUp();
    else
        co_await signIn();
}

QCoro::Task<> AuthViewModel::signIn()
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await m_supabase.signIn(m_email, m_password);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (!self)
        co_return;
    if (failure) {
        fail(*failure);
        co_return;
    }
    log::info(kComponent, QStringLiteral("Sign in completed successfully"));
    setState(AuthState::Success);
    log::info(kComponent, QStringLiteral("State set, isAuthenticated: %1")
                              .arg(m_supabase.isAuthenticated() ? "true" : "false"));
}

QCoro::Task<> AuthViewModel::signUp()
{
    QPointer self(this);
    std::optional<QString> failure;
    auto result = SupabaseManager::SignUpResult::Success;
    try {
        result = co_await m_supabase.signUp(m_email, m_password);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (!self)
        co_return;
    if (failure) {
        fail(*failure);
        co_return;
    }
    const bool needsConfirmation = result == SupabaseManager::SignUpResult::NeedsEmailConfirmation;
    log::info(kComponent, QStringLiteral("Sign up completed with result: %1")
                              .arg(needsConfirmation ? "needsEmailConfirmation" : "success"));
    // The address shown is the field's value when the answer arrives.
    if (needsConfirmation)
        setState(AuthState::NeedsEmailConfirmation, m_email);
    else
        setState(AuthState::Success);
    log::info(kComponent, QStringLiteral("State set, isAuthenticated: %1")
                              .arg(m_supabase.isAuthenticated() ? "true" : "false"));
}

QCoro::Task<> AuthViewModel::sendPasswordReset()
{
    if (m_forgotPasswordEmail.isEmpty())
        co_return;
    setState(AuthState::Loading);
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await m_supabase.resetPassword(m_forgotPasswordEmail);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (!self)
        co_return;
    if (failure) {
        setState(AuthState::Error, userMessage(*failure));
        co_return;
    }
    setForgotPasswordSent(true);
    setState(AuthState::Idle);
}

void AuthViewModel::fail(const QString& description)
{
    log::info(kComponent,
              QStringLiteral("Auth error occurred: ") + SupabaseError::maskEmails(description));
    setState(AuthState::Error, userMessage(description));
}

QString AuthViewModel::modeName() const
{
    return m_mode == AuthMode::Login ? QStringLiteral("login") : QStringLiteral("signUp");
}

QString AuthViewModel::stateName() const
{
    switch (m_state) {
    case AuthState::Idle:
        return QStringLiteral("idle");
    case AuthState::Loading:
        return QStringLiteral("loading");
    case AuthState::Success:
        return QStringLiteral("success");
    case AuthState::Error:
        return QStringLiteral("error");
    case AuthState::NeedsEmailConfirmation:
        return QStringLiteral("needsEmailConfirmation");
    }
    return {};
}

void AuthViewModel::backToSignIn()
{
    setMode(AuthMode::Login);
    setState(AuthState::Idle);
}

void AuthViewModel::toggleMode()
{
    setMode(m_mode == AuthMode::Login ? AuthMode::SignUp : AuthMode::Login);
    setState(AuthState::Idle);
    setPassword({});
    setConfirmPassword({});
}

void AuthViewModel::clearError()
{
    if (m_state == AuthState::Error)
        setState(AuthState::Idle);
}

QString AuthViewModel::userMessage(const QString& description)
{
    const QString masked = SupabaseError::maskEmails(description);
    log::info(kComponent, QStringLiteral("Auth error: ") + masked);
    log::info(kComponent, QStringLiteral("Error description: ") + masked);
    const QString lowered = description.toLower();
    for (const Rule& rule : kRules) {
        if (matches(rule, lowered))
            return QString::fromLatin1(rule.text);
    }
    log::info(kComponent, QStringLiteral("Unknown error: ") + text::graphemePrefix(masked, 50));
    return QStringLiteral("Something went wrong. Please try again");
}

} // namespace ovra
