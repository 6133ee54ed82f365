#include "IMAPConnectionViewModel.h"

#include "IMAPAccountManager.h"
#include "IMAPClient.h"
#include "IMAPKeychainError.h"
#include "IMAPTroubleshootingTips.h"
#include "IMAPTrustedCertificates.h"

#include <QCoro/QCoroTimer>
#include <QHostAddress>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>

namespace ovra {

namespace {

bool hasAppPassword(IMAPProvider p)
{
    return imapProvider::appPasswordInstructions(p).has_value();
}

} // namespace

IMAPConnectionViewModel::IMAPConnectionViewModel(IMAPAccountManager& accountManager,
                                                 IMAPClient& client, TrackEvent track,
                                                 IMAPTrustedCertificates* trusted, QObject* parent)
    : QObject(parent), m_accountManager(accountManager), m_client(client),
      m_track(std::move(track)), m_trusted(trusted)
{
    connect(this, &IMAPConnectionViewModel::connectionResultChanged, this,
            &IMAPConnectionViewModel::troubleshootingTipsChanged);
    connect(this, &IMAPConnectionViewModel::detectedProviderChanged, this,
            &IMAPConnectionViewModel::troubleshootingTipsChanged);
}

IMAPConnectionViewModel::~IMAPConnectionViewModel()
{
    m_runs.cancel();
}

bool IMAPConnectionViewModel::isValidEmail() const
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64}\z)"));
    return pattern.match(m_email).hasMatch();
}

bool IMAPConnectionViewModel::canConnect() const
{
    return !m_password.isEmpty() &&
           (m_detectedProvider != IMAPProvider::custom || !m_imapHost.isEmpty());
}

QString IMAPConnectionViewModel::currentStepName() const
{
    return QString::fromLatin1(
        QMetaEnum::fromType<ConnectionStep>().valueToKey(int(m_currentStep)));
}

QString IMAPConnectionViewModel::testingStatusName() const
{
    return QString::fromLatin1(
        QMetaEnum::fromType<TestingStatus>().valueToKey(int(m_testingStatus)));
}

bool IMAPConnectionViewModel::requiresAppPassword() const
{
    return hasAppPassword(m_detectedProvider);
}

QVariantMap IMAPConnectionViewModel::appPasswordInstructionsMap() const
{
    const auto instructions = imapProvider::appPasswordInstructions(m_detectedProvider);
    if (!instructions)
        return {};
    QVariantMap map{{QStringLiteral("title"), instructions->title},
                    {QStringLiteral("steps"), instructions->steps},
                    {QStringLiteral("helpLinkText"), instructions->helpLinkText}};
    if (instructions->helpURL && instructions->helpURL->isValid())
        map.insert(QStringLiteral("helpURL"), *instructions->helpURL);
    return map;
}

QVariantMap IMAPConnectionViewModel::connectedAccountMap() const
{
    if (!m_connectedAccount)
        return {};
    return {
        {QStringLiteral("email"), m_connectedAccount->email},
        {QStringLiteral("providerName"), imapProvider::displayName(m_connectedAccount->provider)},
        {QStringLiteral("iconName"), imapProvider::iconName(m_connectedAccount->provider)}};
}

QStringList IMAPConnectionViewModel::troubleshootingTips() const
{
    if (!m_connectionResult || !m_connectionResult->error)
        return {};
    return imapTroubleshootingTips(m_connectionResult->error->kind(), m_detectedProvider);
}

QString IMAPConnectionViewModel::untrustedCertificateFingerprint() const
{
    if (!m_trusted || !m_connectionResult || m_connectionResult->untrustedCertificate.isNull())
        return {};
    return IMAPTrustedCertificates::fingerprint(m_connectionResult->untrustedCertificate);
}

QString IMAPConnectionViewModel::effectiveHost() const
{
    return m_detectedProvider == IMAPProvider::custom ? m_imapHost
                                                      : imapProvider::imapHost(m_detectedProvider);
}

int IMAPConnectionViewModel::effectivePort() const
{
    if (m_detectedProvider == IMAPProvider::protonmail)
        return 1143;
    if (m_detectedProvider != IMAPProvider::custom)
        return 993;
    static const QRegularExpression digits(QStringLiteral(R"(\A[+-]?[0-9]+\z)"));
    bool ok = false;
    const qlonglong port = digits.match(m_imapPort).hasMatch() ? m_imapPort.toLongLong(&ok) : 0;
    if (!ok)
        return 993;
    // Out-of-range numbers are passed on; the client refuses ports outside 1..65535.
    return int(std::clamp<qlonglong>(port, -1, 65536));
}

IMAPSecurity IMAPConnectionViewModel::effectiveSecurity() const
{
    if (m_detectedProvider == IMAPProvider::protonmail)
        return IMAPSecurity::tls;
    if (m_detectedProvider != IMAPProvider::custom)
        return IMAPSecurity::ssl;
    return m_imapSecurity;
}

QString IMAPConnectionViewModel::effectiveUsername() const
{
    return m_username.isEmpty() ? m_email : m_username;
}

void IMAPConnectionViewModel::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
    if (!isValidEmail()) {
        setDetectedProvider(IMAPProvider::custom);
        return;
    }
    setDetectedProvider(imapProvider::detect(m_email));
    if (m_detectedProvider != IMAPProvider::custom) {
        const bool proton = m_detectedProvider == IMAPProvider::protonmail;
        setImapHost(imapProvider::imapHost(m_detectedProvider));
        setImapPort(proton ? QStringLiteral("1143") : QStringLiteral("993"));
        setImapSecurity(proton ? IMAPSecurity::tls : IMAPSecurity::ssl);
    }
    setShowAppPasswordInstructions(hasAppPassword(m_detectedProvider));
}

void IMAPConnectionViewModel::setDetectedProvider(IMAPProvider provider)
{
    if (provider == m_detectedProvider)
        return;
    m_detectedProvider = provider;
    Q_EMIT detectedProviderChanged();
    Q_EMIT canConnectChanged();
}

void IMAPConnectionViewModel::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
    Q_EMIT canConnectChanged();
}

void IMAPConnectionViewModel::setImapHost(const QString& host)
{
    if (host == m_imapHost)
        return;
    m_imapHost = host;
    Q_EMIT imapHostChanged();
    Q_EMIT securityWarningChanged();
    Q_EMIT canConnectChanged();
}

void IMAPConnectionViewModel::setImapPort(const QString& port)
{
    if (port == m_imapPort)
        return;
    m_imapPort = port;
    Q_EMIT imapPortChanged();
}

void IMAPConnectionViewModel::setImapSecurity(IMAPSecurity security)
{
    if (security == m_imapSecurity)
        return;
    m_imapSecurity = security;
    Q_EMIT imapSecurityChanged();
    Q_EMIT securityWarningChanged();
}

QString IMAPConnectionViewModel::securityWarning() const
{
    const QString host = m_imapHost.trimmed();
    const bool local = host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
                       QHostAddress(host).isLoopback();
    if (m_imapSecurity != IMAPSecurity::none || host.isEmpty() || local)
        return {};
    return QStringLiteral("Without encryption your password and mail are sent in clear text.");
}

void IMAPConnectionViewModel::setImapSecurityRaw(const QString& raw)
{
    if (const auto security = imapSecurityFromRaw(raw))
        setImapSecurity(*security);
}

void IMAPConnectionViewModel::setUsername(const QString& username)
{
    if (username == m_username)
        return;
    m_username = username;
    Q_EMIT usernameChanged();
}

void IMAPConnectionViewModel::setShowAdvancedSettings(bool show)
{
    if (show == m_showAdvancedSettings)
        return;
    m_showAdvancedSettings = show;
    Q_EMIT showAdvancedSettingsChanged();
}

void IMAPConnectionViewModel::setShowAppPasswordInstructions(bool show)
{
    if (show == m_showAppPasswordInstructions)
        return;
    m_showAppPasswordInstructions = show;
    Q_EMIT showAppPasswordInstructionsChanged();
}

void IMAPConnectionViewModel::setCurrentStep(ConnectionStep step)
{
    if (step == m_currentStep)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged();
}

void IMAPConnectionViewModel::setTestingStatus(TestingStatus status)
{
    if (status == m_testingStatus)
        return;
    m_testingStatus = status;
    Q_EMIT testingStatusChanged();
}

void IMAPConnectionViewModel::setTestingMessage(const QString& message)
{
    if (message == m_testingMessage)
        return;
    m_testingMessage = message;
    Q_EMIT testingMessageChanged();
}

void IMAPConnectionViewModel::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void IMAPConnectionViewModel::nextStep()
{
    switch (m_currentStep) {
    case ConnectionStep::result:
        return;
    case ConnectionStep::credentials:
        testAndSave();
        return;
    case ConnectionStep::emailInput:
        setCurrentStep(ConnectionStep::credentials);
        return;
    case ConnectionStep::testing:
        setCurrentStep(ConnectionStep::result);
        return;
    }
}

void IMAPConnectionViewModel::goBack()
{
    if (m_currentStep == ConnectionStep::emailInput)
        return;
    setCurrentStep(ConnectionStep(int(m_currentStep) - 1));
    setErrorMessage(std::nullopt);
}

void IMAPConnectionViewModel::editSettings()
{
    setCurrentStep(ConnectionStep::credentials);
    setShowAdvancedSettings(true);
    setErrorMessage(std::nullopt);
    setTestingStatus(TestingStatus::idle);
}

void IMAPConnectionViewModel::tryAgain()
{
    setCurrentStep(ConnectionStep::credentials);
    setErrorMessage(std::nullopt);
    setTestingStatus(TestingStatus::idle);
}

void IMAPConnectionViewModel::trustCertificateAndRetry()
{
    if (untrustedCertificateFingerprint().isEmpty())
        return;
    m_trusted->trust(effectiveHost(), effectivePort(), m_connectionResult->untrustedCertificate);
    testAndSave();
}

void IMAPConnectionViewModel::cancel()
{
    m_runs.cancel();
}

void IMAPConnectionViewModel::startReconnect(const IMAPAccount& account)
{
    reset();
    m_reconnecting = account.id;
    setEmail(account.email);
    setDetectedProvider(account.provider);
    setImapHost(account.imapHost);
    setImapPort(QString::number(account.imapPort));
    setImapSecurity(account.security);
    setUsername(account.username);
    setCurrentStep(ConnectionStep::credentials);
}

void IMAPConnectionViewModel::reset()
{
    cancel();
    m_reconnecting.reset();
    setCurrentStep(ConnectionStep::emailInput);
    setEmail(QString());
    setPassword(QString());
    setImapHost(QString());
    setImapPort(QStringLiteral("993"));
    setImapSecurity(IMAPSecurity::ssl);
    setUsername(QString());
    setShowAdvancedSettings(false);
    setTestingStatus(TestingStatus::idle);
    setTestingMessage(QString());
    m_connectionResult.reset();
    Q_EMIT connectionResultChanged();
    if (m_connectedAccount) {
        m_connectedAccount.reset();
        Q_EMIT connectedAccountChanged();
    }
    setErrorMessage(std::nullopt);
    setDetectedProvider(IMAPProvider::custom);
}

void IMAPConnectionViewModel::testAndSave()
{
    setCurrentStep(ConnectionStep::testing);
    setTestingStatus(TestingStatus::connecting);
    setTestingMessage(QStringLiteral("Connecting to server..."));
    setErrorMessage(std::nullopt);
    const RunGeneration::Run run = m_runs.begin();
    runTestAndSave(run);
}

void IMAPConnectionViewModel::failWith(const QString& message, const QString& kind)
{
    setTestingStatus(TestingStatus::failed);
    setErrorMessage(message);
    setTestingMessage(message);
    setCurrentStep(ConnectionStep::result);
    m_track(QStringLiteral("imapFailed"), {{QStringLiteral("error"), kind}});
}

// Cancelling (closing the wizard, Cancel, starting over) cancels the run's token, which also
// drops the test's connection; a run that finds itself outdated after a wait stops there and
// leaves no account behind.
QCoro::Task<> IMAPConnectionViewModel::runTestAndSave(RunGeneration::Run run)
{
    QPointer<IMAPConnectionViewModel> self(this);
    auto current = [&] { return self && m_runs.isCurrent(run); };
    auto finish = [&] {
        if (self) {
            --m_runningCount;
            Q_EMIT runFinished();
        }
    };
    ++m_runningCount;
    setTestingMessage(QStringLiteral("Connecting to ") + effectiveHost() + QStringLiteral("..."));
    co_await QCoro::sleepFor(m_connectPause);
    if (!current()) {
        finish();
        co_return;
    }
    setTestingStatus(TestingStatus::authenticating);
    setTestingMessage(QStringLiteral("Authenticating..."));
    const IMAPConnectionResult result =
        co_await m_client.testConnection(effectiveHost(), effectivePort(), effectiveSecurity(),
                                         effectiveUsername(), m_password, run.token);
    if (!current()) {
        finish();
        co_return;
    }
    m_connectionResult = result;
    Q_EMIT connectionResultChanged();
    if (!result.success) {
        failWith(result.error ? result.error->errorDescription()
                              : QStringLiteral("Connection failed"),
                 QStringLiteral("connection_failed"));
        finish();
        co_return;
    }
    setTestingStatus(TestingStatus::saving);
    setTestingMessage(QStringLiteral("Saving account..."));
    IMAPAccountManager& manager = m_accountManager;
    std::optional<IMAPAccount> added;
    std::optional<std::pair<QString, QString>> failure; // message, event kind
    const std::optional<QUuid> reconnecting = m_reconnecting;
    try {
        if (reconnecting) {
            added = co_await manager.reauthenticate(*reconnecting, m_password);
        } else {
            added = co_await manager.addAccount(m_email, m_detectedProvider, effectiveHost(),
                                                effectivePort(), effectiveSecurity(),
                                                effectiveUsername(), m_password);
        }
    } catch (const IMAPConnectionError& e) {
        failure = std::pair{e.errorDescription(), e.analyticsKind()};
    } catch (const IMAPKeychainError& e) {
        failure = std::pair{e.errorDescription(), QStringLiteral("unknown")};
    } catch (const std::exception& e) {
        failure = std::pair{QString::fromUtf8(e.what()), QStringLiteral("unknown")};
    }
    if (!current()) {
        // Cancelled while a new account was being stored: take it out again.
        if (added && !reconnecting)
            co_await manager.removeAccount(added->id);
        finish();
        co_return;
    }
    if (failure) {
        failWith(failure->first, failure->second);
    } else {
        m_connectedAccount = added;
        Q_EMIT connectedAccountChanged();
        setTestingStatus(TestingStatus::success);
        setTestingMessage(QStringLiteral("Connected successfully!"));
        setCurrentStep(ConnectionStep::result);
        m_track(QStringLiteral("imapConnected"),
                {{QStringLiteral("provider"), imapProvider::rawValue(m_detectedProvider)}});
    }
    finish();
}

} // namespace ovra
