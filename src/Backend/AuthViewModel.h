#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace ovra {

class SupabaseManager;

/// The sign-in screen's model: the form fields, whether the form may be sent, sign-in,
/// sign-up and the password-reset mail through SupabaseManager, and the short user texts for
/// every failure.
class AuthViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AuthMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(AuthState state READ state NOTIFY stateChanged)
    /// The case names of mode and state ("login", "signUp"; "idle", "loading", "success",
    /// "error", "needsEmailConfirmation"), for views.
    Q_PROPERTY(QString modeName READ modeName NOTIFY modeChanged)
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    /// The error text in `Error`, the e-mail address in `NeedsEmailConfirmation`, else empty.
    Q_PROPERTY(QString stateText READ stateText NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY
                   confirmPasswordChanged)
    Q_PROPERTY(bool showForgotPassword READ showForgotPassword WRITE setShowForgotPassword NOTIFY
                   showForgotPasswordChanged)
    Q_PROPERTY(QString forgotPasswordEmail READ forgotPasswordEmail WRITE setForgotPasswordEmail
                   NOTIFY forgotPasswordEmailChanged)
    Q_PROPERTY(bool forgotPasswordSent READ forgotPasswordSent NOTIFY forgotPasswordSentChanged)
    /// The folder the back end leaves its mails in instead of sending them (the local one's
    /// outbox); empty when they are sent.
    Q_PROPERTY(QString mailOutbox READ mailOutbox CONSTANT)
    Q_PROPERTY(bool isEmailValid READ isEmailValid NOTIFY formChanged)
    Q_PROPERTY(bool isFormValid READ isFormValid NOTIFY formChanged)
    /// The sign-up rules as the form shows them, counted and compared like isFormValid.
    Q_PROPERTY(bool isPasswordLongEnough READ isPasswordLongEnough NOTIFY formChanged)
    Q_PROPERTY(bool passwordsMatch READ passwordsMatch NOTIFY formChanged)
    /// Why the last session ended without a sign-out (the back end ended it); empty otherwise.
    Q_PROPERTY(QString signedOutReason READ signedOutReason NOTIFY signedOutReasonChanged)
    /// The account's session waits for the last user's data to be removed: the form gives way
    /// to Try Again.
    Q_PROPERTY(bool sessionWaiting READ sessionWaiting NOTIFY sessionWaitingChanged)
    Q_PROPERTY(bool retryingSession READ retryingSession NOTIFY sessionWaitingChanged)

public:
    enum class AuthMode
    {
        Login,
        SignUp
    };
    Q_ENUM(AuthMode)

    enum class AuthState
    {
        Idle,
        Loading,
        Success,
        Error,
        NeedsEmailConfirmation
    };
    Q_ENUM(AuthState)

    explicit AuthViewModel(SupabaseManager& supabase, QString mailOutbox = {},
                           QObject* parent = nullptr);

    QString signedOutReason() const;
    bool sessionWaiting() const;
    bool retryingSession() const { return m_retryingSession; }
    /// "Try Again" while the session waits: finishes the last user's wipe, then begins it.
    Q_INVOKABLE void retryWaitingSession();

    AuthMode mode() const { return m_mode; }
    QString modeName() const;
    QString stateName() const;
    void setMode(AuthMode mode);
    AuthState state() const { return m_state; }
    QString stateText() const { return m_stateText; }
    /// Sets the state and its text; the confirmation page's way back sets `Idle` itself.
    Q_INVOKABLE void setState(AuthState state, const QString& text = {});

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString& confirmPassword);
    bool showForgotPassword() const { return m_showForgotPassword; }
    void setShowForgotPassword(bool show);
    QString forgotPasswordEmail() const { return m_forgotPasswordEmail; }
    void setForgotPasswordEmail(const QString& email);
    bool forgotPasswordSent() const { return m_forgotPasswordSent; }
    QString mailOutbox() const { return m_mailOutbox; }

    bool isEmailValid() const;
    bool isFormValid() const;
    bool isPasswordLongEnough() const;
    bool passwordsMatch() const;

    /// Signs in or up with the form; the outcome is the new state. Never throws.
    QCoro::Task<> submit();
    /// Asks for a password-reset mail to `forgotPasswordEmail`. Never throws.
    QCoro::Task<> sendPasswordReset();
    /// The primary button and the reset sheet start their request and return at once.
    Q_INVOKABLE void startSubmit() { submit(); }
    Q_INVOKABLE void startPasswordReset() { sendPasswordReset(); }
    /// "Done" on the reset sheet's confirmation.
    Q_INVOKABLE void finishPasswordReset() { setForgotPasswordSent(false); }
    /// The confirmation panel's way back: sign-in mode and idle, the fields kept.
    Q_INVOKABLE void backToSignIn();
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void clearError();

    /// The user text for an error description (logs the raw description first).
    static QString userMessage(const QString& description);

Q_SIGNALS:
    void modeChanged();
    void stateChanged();
    void emailChanged();
    void passwordChanged();
    void confirmPasswordChanged();
    void showForgotPasswordChanged();
    void forgotPasswordEmailChanged();
    void forgotPasswordSentChanged();
    void formChanged();
    void signedOutReasonChanged();
    void sessionWaitingChanged();

private:
    QCoro::Task<> retrySession();
    QCoro::Task<> signIn();
    QCoro::Task<> signUp();
    void setForgotPasswordSent(bool sent);
    void fail(const QString& description);
    /// Stores a changed value and emits `changed`, then `formChanged` for the form's inputs.
    template <typename T>
    void update(T& field, const T& value, void (AuthViewModel::*changed)(), bool formInput);

    SupabaseManager& m_supabase;
    const QString m_mailOutbox;
    AuthMode m_mode = AuthMode::Login;
    AuthState m_state = AuthState::Idle;
    QString m_stateText;
    QString m_email;
    QString m_password;
    QString m_confirmPassword;
    bool m_showForgotPassword = false;
    QString m_forgotPasswordEmail;
    bool m_forgotPasswordSent = false;
    bool m_retryingSession = false;
};

} // namespace ovra
