#pragma once

#include "CancelToken.h"
#include "IMAPAccount.h"
#include "IMAPConnectionResult.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QVariantMap>
#include <chrono>
#include <functional>

namespace ovra {

class IMAPAccountManager;
class IMAPClient;
class IMAPTrustedCertificates;

/// The state of the four-step wizard that connects an IMAP mailbox: the typed address and
/// provider, password and server settings, the connection test and its outcome.
class IMAPConnectionViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ConnectionStep currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString detectedProvider READ detectedProviderRaw NOTIFY detectedProviderChanged)
    Q_PROPERTY(QString providerDisplayName READ providerDisplayName NOTIFY detectedProviderChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString imapHost READ imapHost WRITE setImapHost NOTIFY imapHostChanged)
    Q_PROPERTY(QString imapPort READ imapPort WRITE setImapPort NOTIFY imapPortChanged)
    Q_PROPERTY(QString imapSecurity READ imapSecurityRaw WRITE setImapSecurityRaw NOTIFY
                   imapSecurityChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(bool showAdvancedSettings READ showAdvancedSettings WRITE setShowAdvancedSettings
                   NOTIFY showAdvancedSettingsChanged)
    Q_PROPERTY(TestingStatus testingStatus READ testingStatus NOTIFY testingStatusChanged)
    Q_PROPERTY(QString testingMessage READ testingMessage NOTIFY testingMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showAppPasswordInstructions READ showAppPasswordInstructions WRITE
                   setShowAppPasswordInstructions NOTIFY showAppPasswordInstructionsChanged)
    Q_PROPERTY(bool isValidEmail READ isValidEmail NOTIFY emailChanged)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY canConnectChanged)
    // For the views: case names of the enumerations and the provider's presentation.
    Q_PROPERTY(QString currentStepName READ currentStepName NOTIFY currentStepChanged)
    Q_PROPERTY(QString testingStatusName READ testingStatusName NOTIFY testingStatusChanged)
    Q_PROPERTY(QString providerIconName READ providerIconName NOTIFY detectedProviderChanged)
    Q_PROPERTY(bool requiresAppPassword READ requiresAppPassword NOTIFY detectedProviderChanged)
    Q_PROPERTY(QVariantMap appPasswordInstructions READ appPasswordInstructionsMap NOTIFY
                   detectedProviderChanged)
    Q_PROPERTY(QVariantMap connectedAccount READ connectedAccountMap NOTIFY connectedAccountChanged)
    Q_PROPERTY(
        QStringList troubleshootingTips READ troubleshootingTips NOTIFY troubleshootingTipsChanged)
    Q_PROPERTY(QString securityWarning READ securityWarning NOTIFY securityWarningChanged)
    Q_PROPERTY(QString untrustedCertificateFingerprint READ untrustedCertificateFingerprint NOTIFY
                   connectionResultChanged)
public:
    enum class ConnectionStep
    {
        emailInput,
        credentials,
        testing,
        result,
    };
    Q_ENUM(ConnectionStep)

    enum class TestingStatus
    {
        idle,
        connecting,
        authenticating,
        saving,
        success,
        failed,
    };
    Q_ENUM(TestingStatus)

    /// Receives the usage events "imapConnected" and "imapFailed" with their parameters.
    using TrackEvent = std::function<void(const QString& name, const QMap<QString, QString>&)>;

    /// `trusted` stores the user's choice to trust a local server's own certificate; without
    /// it no such choice is offered.
    IMAPConnectionViewModel(IMAPAccountManager& accountManager, IMAPClient& client,
                            TrackEvent track, IMAPTrustedCertificates* trusted = nullptr,
                            QObject* parent = nullptr);
    /// A test still running is cancelled, so its connection ends with the wizard.
    ~IMAPConnectionViewModel() override;

    ConnectionStep currentStep() const { return m_currentStep; }
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    IMAPProvider detectedProvider() const { return m_detectedProvider; }
    QString detectedProviderRaw() const { return imapProvider::rawValue(m_detectedProvider); }
    QString providerDisplayName() const { return imapProvider::displayName(m_detectedProvider); }
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    QString imapHost() const { return m_imapHost; }
    void setImapHost(const QString& host);
    QString imapPort() const { return m_imapPort; }
    void setImapPort(const QString& port);
    IMAPSecurity imapSecurity() const { return m_imapSecurity; }
    void setImapSecurity(IMAPSecurity security);
    QString imapSecurityRaw() const { return rawValue(m_imapSecurity); }
    void setImapSecurityRaw(const QString& raw);
    QString username() const { return m_username; }
    void setUsername(const QString& username);
    bool showAdvancedSettings() const { return m_showAdvancedSettings; }
    void setShowAdvancedSettings(bool show);
    TestingStatus testingStatus() const { return m_testingStatus; }
    QString testingMessage() const { return m_testingMessage; }
    const std::optional<IMAPConnectionResult>& connectionResult() const
    {
        return m_connectionResult;
    }
    const std::optional<IMAPAccount>& connectedAccount() const { return m_connectedAccount; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool showAppPasswordInstructions() const { return m_showAppPasswordInstructions; }
    void setShowAppPasswordInstructions(bool show);

    bool isValidEmail() const;
    bool canConnect() const;
    /// Shown while the password would cross the network unencrypted: security "none" to a
    /// server that is not on this machine. Empty otherwise.
    QString securityWarning() const;
    QString currentStepName() const;
    QString testingStatusName() const;
    QString providerIconName() const { return imapProvider::iconName(m_detectedProvider); }
    /// The provider needs an app password (or ProtonMail's Bridge) instead of the account's own.
    bool requiresAppPassword() const;
    /// title, steps, helpLinkText and, when it is a valid address, helpURL; empty when none.
    QVariantMap appPasswordInstructionsMap() const;
    /// email, providerName and iconName of the stored account; empty when none.
    QVariantMap connectedAccountMap() const;
    /// Tips for the error of the last connection test; empty when it carried none.
    QStringList troubleshootingTips() const;
    /// SHA-256 fingerprint of the certificate a server on this machine failed the last test
    /// with, when the user may trust it; empty otherwise.
    QString untrustedCertificateFingerprint() const;
    QString effectiveHost() const;
    int effectivePort() const;
    IMAPSecurity effectiveSecurity() const;
    QString effectiveUsername() const;

    /// The pause before the test, so the first progress text can be seen.
    void setConnectPause(std::chrono::milliseconds pause) { m_connectPause = pause; }

    Q_INVOKABLE void nextStep();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void editSettings();
    Q_INVOKABLE void tryAgain();
    /// Trusts the certificate named by untrustedCertificateFingerprint() for this host and
    /// port, then runs the test again.
    Q_INVOKABLE void trustCertificateAndRetry();
    /// Starts over; a test still running is abandoned and stores nothing.
    Q_INVOKABLE void reset();
    /// The wizard was closed: a test still running is abandoned and stores nothing.
    Q_INVOKABLE void cancel();
    /// Starts the connection test and, when it passes, stores the account.
    Q_INVOKABLE void testAndSave();
    /// Asks for a new password of a stored account whose password was refused: the wizard
    /// opens at the password, and a passing test stores it for that account instead of
    /// adding one.
    void startReconnect(const IMAPAccount& account);
    /// True while a run of testAndSave() is in flight.
    bool isRunning() const { return m_runningCount > 0; }

Q_SIGNALS:
    void currentStepChanged();
    void emailChanged();
    void detectedProviderChanged();
    void passwordChanged();
    void imapHostChanged();
    void imapPortChanged();
    void imapSecurityChanged();
    void usernameChanged();
    void showAdvancedSettingsChanged();
    void testingStatusChanged();
    void testingMessageChanged();
    void errorMessageChanged();
    void showAppPasswordInstructionsChanged();
    void canConnectChanged();
    void connectionResultChanged();
    void connectedAccountChanged();
    void troubleshootingTipsChanged();
    void securityWarningChanged();
    /// A run of testAndSave() ended (also when abandoned).
    void runFinished();

private:
    QCoro::Task<> runTestAndSave(RunGeneration::Run run);
    void failWith(const QString& message, const QString& kind);
    void setCurrentStep(ConnectionStep step);
    void setDetectedProvider(IMAPProvider provider);
    void setTestingStatus(TestingStatus status);
    void setTestingMessage(const QString& message);
    void setErrorMessage(std::optional<QString> message);

    IMAPAccountManager& m_accountManager;
    IMAPClient& m_client;
    TrackEvent m_track;
    IMAPTrustedCertificates* m_trusted;
    ConnectionStep m_currentStep = ConnectionStep::emailInput;
    QString m_email;
    IMAPProvider m_detectedProvider = IMAPProvider::custom;
    QString m_password;
    QString m_imapHost;
    QString m_imapPort = QStringLiteral("993");
    IMAPSecurity m_imapSecurity = IMAPSecurity::ssl;
    QString m_username;
    bool m_showAdvancedSettings = false;
    TestingStatus m_testingStatus = TestingStatus::idle;
    QString m_testingMessage;
    std::optional<IMAPConnectionResult> m_connectionResult;
    std::optional<IMAPAccount> m_connectedAccount;
    /// The stored account a reconnect gives a new password.
    std::optional<QUuid> m_reconnecting;
    std::optional<QString> m_errorMessage;
    bool m_showAppPasswordInstructions = false;
    RunGeneration m_runs;
    // Runs still going, outdated ones included: one ending never ends another.
    int m_runningCount = 0;
    std::chrono::milliseconds m_connectPause{500};
};

} // namespace ovra
